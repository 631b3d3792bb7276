/*
 * Edits copies of the report settings in a modal dialog: DoDataExchange moves the check boxes,
 * file name, drop-downs and depth in and out, and checks the "Leave out" patterns before they are
 * accepted. The listing format and the file name are kept in step: choosing a format rewrites a
 * known extension in the name field, and Browse sets up its Save As dialog for that format from
 * kSaveChoices. OK validates through UpdateData, copies every setting to the main dialog and
 * writes each one to the profile section "settings"; until then the main dialog is untouched.
 */
#include "CSettingsDlg.h"

#include <string_view>

#include "CExcludePatterns.h"
#include "CFileDialog.h"
#include "CMainDlg.h"
#include "CWinApp.h"
#include "Utf16.h"
#include "resource.h"

namespace {

const char kSection[] = "settings";

// The items of the two drop-down lists, in the order of the values the profile keeps.
const char* const kSorts[] = {"As found", "Name", "Size", "Date"};
const char* const kFormats[] = {"Text", "Web page", "JSON", "CSV"};

// What the Save As dialog offers for each format: the default extension, the initial name and
// the filter. A text listing keeps the choices it always had.
struct SaveChoice {
    const char* extension;
    const char* name;
    const char* filter;
};
// Indexed by the listing format number, as kFormats is, so entry 3 is the CSV choice;
// WithFormatExtension and OnBrowse index it directly.
const SaveChoice kSaveChoices[] = {
    {"txt", "*.txt", "archive file (*.txt)|*.txt|All Files (*.*)|*.*||"},
    {"html", "*.html", "Web page (*.html)|*.html|All Files (*.*)|*.*||"},
    {"json", "*.json", "JSON (*.json)|*.json|All Files (*.*)|*.*||"},
    {"csv", "*.csv", "CSV (*.csv)|*.csv|All Files (*.*)|*.*||"},
};

// Only a is folded to lower case, so b must already be lower case, as every extension in
// kSaveChoices is: "TXT" against "txt" is true, but "txt" against "TXT" is false.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i])
            return false;
    }
    return true;
}

}  // namespace

CSettingsDlg::CSettingsDlg(CMainDlg* pMainDlg)
    : CDialog(IDD_SETTINGS, pMainDlg),
      m_nView(0),
      m_bIncludeSize(0),
      m_bIncludeTime(0),
      m_pMainDlg(pMainDlg),
      m_bTotals(0),
      m_nSort(0),
      m_bReverse(0),
      m_nDepth(0),
      m_nOutput(0),
      m_bCatalog(0),
      m_bArchives(0) {}

void CSettingsDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Check(pDX, IDC_INCLUDE_SIZE, m_bIncludeSize);
    DDX_Check(pDX, IDC_INCLUDE_TIME, m_bIncludeTime);
    DDX_Text(pDX, IDC_OUTPUT_FILE, m_strOutputFile);
    DDX_Check(pDX, IDC_TOTALS, m_bTotals);
    DDX_CBIndex(pDX, IDC_SORT, m_nSort);
    DDX_Check(pDX, IDC_REVERSE, m_bReverse);
    DDX_Count(pDX, IDC_DEPTH, m_nDepth, CMainDlg::kMaxDepth);
    DDX_Text(pDX, IDC_EXCLUDE, m_strExclude);
    CString notice;
    // Checked only when the controls are read back, right after the patterns are taken; a
    // rejection goes through Fail with the notice, which keeps the dialog open.
    if (pDX->m_bSaveAndValidate && !CExcludePatterns::Check(m_strExclude, notice))
        pDX->Fail(IDC_EXCLUDE, notice);
    DDX_CBIndex(pDX, IDC_LISTING_FORMAT, m_nOutput);
    DDX_Check(pDX, IDC_CATALOG, m_bCatalog);
    DDX_Check(pDX, IDC_ARCHIVES, m_bArchives);
}

// Only exactly 1 shows the tree; any other stored style shows the list and is kept unless the
// user picks a view.
BOOL CSettingsDlg::OnInitDialog() {
    // The lists are filled before the base initialisation, so their items already exist when the
    // stored indices m_nSort and m_nOutput are selected in them.
    FillList(IDC_SORT, kSorts, std::size(kSorts));
    FillList(IDC_LISTING_FORMAT, kFormats, std::size(kFormats));
    ::SendMessageW(GetDlgItem(IDC_DEPTH), EM_LIMITTEXT, 9, 0);
    CDialog::OnInitDialog();
    Select(m_nView == 1 ? IDC_TREE_VIEW : IDC_LIST_VIEW);
    return TRUE;
}

// Items are added in array order, so an item's index in the combo box is its index in the array
// and the value the profile keeps.
void CSettingsDlg::FillList(int id, const char* const* items, size_t count) {
    for (size_t i = 0; i < count; i++)
        ::SendMessageW(GetDlgItem(id), CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(ToUtf16(items[i]).c_str()));
}

bool CSettingsDlg::OnCommand(UINT id) {
    switch (id) {
        case IDC_LIST_VIEW:
            OnListView();
            return true;
        case IDC_TREE_VIEW:
            OnTreeView();
            return true;
        case IDC_BROWSE:
            OnBrowse();
            return true;
        case IDC_LISTING_FORMAT:
            OnFormatChosen();
            return true;
    }
    return CDialog::OnCommand(id);
}

void CSettingsDlg::OnListView() {
    Select(IDC_LIST_VIEW);
    m_nView = 0;
}

void CSettingsDlg::OnTreeView() {
    Select(IDC_TREE_VIEW);
    m_nView = 1;
}

void CSettingsDlg::Select(int radioButton) {
    ::SendMessageW(GetDlgItem(radioButton), BM_SETCHECK, BST_CHECKED, 0);
}

int CSettingsDlg::ChosenFormat() const {
    LRESULT chosen = ::SendMessageW(GetDlgItem(IDC_LISTING_FORMAT), CB_GETCURSEL, 0, 0);
    // With no item selected CB_GETCURSEL gives CB_ERR, which is taken as 0, the text format.
    return chosen == CB_ERR ? 0 : static_cast<int>(chosen);
}

// The file name follows the format at once, so that the user sees where the listing goes.
void CSettingsDlg::OnFormatChosen() {
    // Reads the field itself rather than m_strOutputFile, since the name may have been typed after
    // the last exchange.
    const CString name = GetDlgItemText(IDC_OUTPUT_FILE);
    const CString renamed = WithFormatExtension(name, ChosenFormat());
    // Writes only when the extension changed, so a name that already fits, or that has no known
    // extension, stays as the user typed it.
    if (renamed != name)
        SetDlgItemText(IDC_OUTPUT_FILE, renamed);
}

// Replaces the text after the last dot only when that dot lies in the file name and the extension
// is one of kSaveChoices': with output 1, "C:\out\list.TXT" becomes "C:\out\list.html", while
// "C:\my.dir\list" (its dot before the last separator), "list.doc" and any output outside 0 to 3
// come back unchanged.
CString CSettingsDlg::WithFormatExtension(const CString& path, int output) {
    if (output < 0 || output >= static_cast<int>(std::size(kSaveChoices)))
        return path;
    const std::string_view text = path.View();
    const size_t dot = text.rfind('.');
    const size_t separator = text.find_last_of("\\/");
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return path;
    const std::string_view extension = text.substr(dot + 1);
    for (const SaveChoice& choice : kSaveChoices) {
        if (SameIgnoringCase(extension, choice.extension))
            return CString(text.substr(0, dot + 1)) + kSaveChoices[output].extension;
    }
    return path;
}

// Choosing a file only names it: the report asks before it replaces or appends.
void CSettingsDlg::OnBrowse() {
    // The remainder keeps the index inside kSaveChoices; ChosenFormat never returns less than 0.
    const SaveChoice& choice = kSaveChoices[ChosenFormat() % std::size(kSaveChoices)];
    CFileDialog dialog(FALSE, choice.extension, choice.name,
                       OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_SHOWHELP, choice.filter);
    if (dialog.DoModal() != IDOK)
        return;
    // Kept in the member and shown in the field, so the exchange at OK reads the same name back.
    m_strOutputFile = dialog.GetPathName();
    SetDlgItemText(IDC_OUTPUT_FILE, m_strOutputFile);
}

// The four first settings are stored in the order they always were, the later ones after them.
void CSettingsDlg::OnOK() {
    // A failed exchange, such as rejected patterns, returns with the dialog still open and the
    // main dialog unchanged.
    if (!UpdateData(TRUE))
        return;
    m_pMainDlg->m_bIncludeSize = m_bIncludeSize;
    m_pMainDlg->m_bIncludeTime = m_bIncludeTime;
    m_pMainDlg->m_strOutputFile = m_strOutputFile;
    m_pMainDlg->m_nView = m_nView;
    m_pMainDlg->m_bTotals = m_bTotals;
    m_pMainDlg->m_nSort = m_nSort;
    m_pMainDlg->m_bReverse = m_bReverse;
    m_pMainDlg->m_nDepth = m_nDepth;
    m_pMainDlg->m_strExclude = m_strExclude;
    m_pMainDlg->m_nOutput = m_nOutput;
    m_pMainDlg->m_bCatalog = m_bCatalog;
    m_pMainDlg->m_bArchives = m_bArchives;
    CWinApp* app = AfxGetApp();
    app->WriteProfileInt(kSection, "size", m_bIncludeSize);
    app->WriteProfileInt(kSection, "time", m_bIncludeTime);
    app->WriteProfileString(kSection, "filename", m_strOutputFile);
    // The view goes under the key "format", apart from the listing format kept under "output".
    app->WriteProfileInt(kSection, "format", m_nView);
    app->WriteProfileInt(kSection, "totals", m_bTotals);
    app->WriteProfileInt(kSection, "sort", m_nSort);
    app->WriteProfileInt(kSection, "reverse", m_bReverse);
    app->WriteProfileInt(kSection, "depth", m_nDepth);
    app->WriteProfileString(kSection, "exclude", m_strExclude);
    app->WriteProfileInt(kSection, "output", m_nOutput);
    app->WriteProfileInt(kSection, "catalog", m_bCatalog);
    app->WriteProfileInt(kSection, "archives", m_bArchives);
    CDialog::OnOK();
}
