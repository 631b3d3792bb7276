/*
 * Lists the catalogue's volumes in a report list view and lets the user forget one or show one.
 * Every catalogue access runs off the window thread: Begin starts a CBackgroundTask that may
 * forget a volume and then reads all volumes into a shared Outcome, posting kDoneMessage, on which
 * OnDone fills the list; Show starts a CCatalogShow that posts kShownMessage. While Busy() holds,
 * Chosen gives no row and EnableButtons keeps Forget and Show off.
 */
#include "CVolumesDlg.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "CEntryText.h"
#include "CWinApp.h"
#include "CWorkerHost.h"
#include "Utf16.h"
#include "resource.h"

namespace {

// The columns' widths in dialog units.
const int kWidths[] = {60, 50, 42, 80, 42, 36, 48, 48, 60};

// Gives an empty cell when the time cannot be turned into local time.
CString DateText(CTime time) {
    CTime::LocalTime local;
    if (!time.ToLocal(local))
        return CString();
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", local.year, local.month, local.day);
    return CString(text);
}

CString BytesText(uint64_t bytes) {
    return CEntryText::FormatSizeText(bytes) + " B";
}

// Column 0 inserts the row and the other columns set its subitems, so each row's column 0 must be
// set first, as Fill does.
void SetCell(HWND list, int row, int column, const CString& text) {
    std::wstring wide = ToUtf16(text.View());
    LVITEMW item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = wide.data();
    ::SendMessageW(list, column == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                   reinterpret_cast<LPARAM>(&item));
}

}  // namespace

CVolumesDlg::CVolumesDlg(const CString& catalogPath, CSystemServices& services,
                         CCatalogShow::SettingsSource settings, CWnd* parent)
    : CDialog(IDD_VOLUMES, parent),
      m_strCatalog(catalogPath),
      m_services(services),
      m_settings(std::move(settings)) {}

BOOL CVolumesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    HWND list = GetDlgItem(IDC_VOLUMES_LIST);
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    const CString names = AfxLoadString(IDS_VOLUMES_COLUMNS);
    std::string_view rest = names.View();
    // The names come from one '|'-separated string; each pass takes the text before the next bar,
    // and a string with too few names leaves the later columns with empty headings.
    for (int i = 0; i < static_cast<int>(std::size(kWidths)); i++) {
        const size_t bar = rest.find('|');
        std::wstring text = ToUtf16(rest.substr(0, bar));
        rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
        RECT width = {0, 0, kWidths[i], 0};
        // Converts the width from dialog units to pixels for the list view.
        MapDialogRect(m_hWnd, &width);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        // Columns 5 to 7, the entry count and the two byte sizes, are right-aligned.
        column.fmt = i >= 5 && i <= 7 ? LVCFMT_RIGHT : LVCFMT_LEFT;
        column.cx = width.right;
        column.pszText = text.data();
        ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    Begin(AfxLoadString(IDS_VOLUMES_READING), CString());
    return TRUE;
}

// Starts the worker: it forgets the volume named, when one is, then reads the volumes as they
// are now. A forget that failed still has them read, so that the list shows what is there.
void CVolumesDlg::Begin(const CString& status, const CString& forget) {
    SetDlgItemText(IDC_VOLUMES_STATUS, status);
    auto outcome = std::make_shared<Outcome>();
    m_pOutcome = outcome;
    m_pTask = std::make_unique<CBackgroundTask>(
        m_hWnd, kDoneMessage,
        [outcome, path = m_strCatalog, forget](const std::function<bool()>& stop) {
            if (!forget.IsEmpty()) {
                // The forget uses a catalogue of its own, opened for writing and closed as the
                // block ends, before the read-only one opens.
                CCatalog catalog;
                catalog.SetStop(stop);
                if (!catalog.Open(path, CCatalog::kWrite) || !catalog.Forget(forget))
                    outcome->problem = catalog.Problem();
            }
            CCatalog catalog;
            catalog.SetStop(stop);
            if (!catalog.Open(path, CCatalog::kReadOnly)) {
                // No catalogue yet: no volumes, and nothing wrong.
                outcome->read = catalog.NoCatalogueYet();
                // A problem from the forget is kept over a later one, so the first failure is the
                // one shown.
                if (!outcome->read && outcome->problem.IsEmpty())
                    outcome->problem = catalog.Problem();
                return;
            }
            outcome->volumes = catalog.Volumes();
            outcome->read = catalog.Problem().IsEmpty();
            if (!outcome->read && outcome->problem.IsEmpty())
                outcome->problem = catalog.Problem();
        });
    EnableButtons();
}

void CVolumesDlg::OnDone() {
    // A message for a task already replaced, or not yet done, is ignored.
    if (!m_pTask || !m_pTask->Done())
        return;
    m_pTask.reset();
    const std::shared_ptr<Outcome> outcome = std::move(m_pOutcome);
    SetDlgItemText(IDC_VOLUMES_STATUS, "");
    // When the read failed the earlier volumes stay, so the list still shows what was there.
    if (outcome->read)
        m_volumes = std::move(outcome->volumes);
    Fill();
    if (!outcome->problem.IsEmpty())
        MessageBox(outcome->problem, "Error", MB_OK | MB_ICONWARNING);
}

void CVolumesDlg::Fill() {
    HWND list = GetDlgItem(IDC_VOLUMES_LIST);
    ListView_DeleteAllItems(list);
    for (size_t i = 0; i < m_volumes.size(); i++) {
        const CCatalogVolume& volume = m_volumes[i];
        const int row = static_cast<int>(i);
        SetCell(list, row, 0, volume.name);
        SetCell(list, row, 1, volume.identity.label);
        // The serial and the root tell apart two volumes of one label.
        SetCell(list, row, 2, volume.identity.serial);
        SetCell(list, row, 3, volume.root);
        SetCell(list, row, 4, DateText(volume.listed));
        SetCell(list, row, 5, CEntryText::FormatSizeText(volume.entries));
        SetCell(list, row, 6, BytesText(volume.totalSize));
        SetCell(list, row, 7, volume.identity.hasSpace ? BytesText(volume.identity.free) : "");
        SetCell(list, row, 8, volume.note);
    }
    EnableButtons();
}

// Forget and Show act on a volume the catalogue has given, one thing at a time.
void CVolumesDlg::EnableButtons() {
    const BOOL enable = !Busy() && !m_volumes.empty();
    HWND forget = GetDlgItem(IDC_VOLUMES_FORGET), show = GetDlgItem(IDC_VOLUMES_SHOW);
    // A button turned off keeps no focus: the keys go to the list.
    if (!enable && (::GetFocus() == forget || ::GetFocus() == show))
        SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(IDC_VOLUMES_LIST)), TRUE);
    EnableWindow(forget, enable);
    EnableWindow(show, enable);
}

bool CVolumesDlg::OnCommand(UINT id) {
    switch (id) {
        case IDC_VOLUMES_FORGET:
            OnForget();
            return true;
        case IDC_VOLUMES_SHOW:
            OnShow();
            return true;
    }
    return CDialog::OnCommand(id);
}

bool CVolumesDlg::OnMessage(UINT message, WPARAM, LPARAM lParam, LRESULT&) {
    switch (message) {
        case kDoneMessage:
            OnDone();
            return true;
        case kShownMessage:
            OnShown();
            return true;
        case CWorkerHost::kCallMessage:
            // The replace question or a notice of the listing being written.
            (*reinterpret_cast<const std::function<void()>*>(lParam))();
            return true;
        case WM_DESTROY:
            // Both workers are dropped before the window goes, and false lets the default handling
            // of WM_DESTROY go on.
            m_pTask.reset();
            m_pShow.reset();
            return false;
    }
    return false;
}

// The row selected, while nothing is under way.
const CCatalogVolume* CVolumesDlg::Chosen() const {
    const int chosen = ListView_GetNextItem(GetDlgItem(IDC_VOLUMES_LIST), -1, LVNI_SELECTED);
    // The bound check also covers a selection left while m_volumes changed; the pointer points
    // into m_volumes until OnDone replaces it.
    if (Busy() || chosen < 0 || static_cast<size_t>(chosen) >= m_volumes.size())
        return nullptr;
    return &m_volumes[static_cast<size_t>(chosen)];
}

void CVolumesDlg::OnForget() {
    const CCatalogVolume* chosen = Chosen();
    if (!chosen)
        return;
    const CCatalogVolume& volume = *chosen;
    // MB_DEFBUTTON2 makes No the default, so Enter alone does not forget the volume.
    if (MessageBox(AfxFormatString(IDS_VOLUMES_FORGET, volume.name,
                                   CEntryText::FormatSizeText(volume.entries)),
                   nullptr, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    // The name is shown in the status and passed as the volume to forget; the volumes are then
    // read again.
    Begin(AfxFormatString(IDS_VOLUMES_FORGETTING, volume.name), volume.name);
}

// The settings are taken when Show is chosen, as Display takes them when it starts.
void CVolumesDlg::OnShow() {
    const CCatalogVolume* chosen = Chosen();
    if (!chosen)
        return;
    SetDlgItemText(IDC_VOLUMES_STATUS, AfxFormatString(IDS_VOLUMES_SHOWING, chosen->name));
    m_pShow = std::make_unique<CCatalogShow>(m_hWnd, kShownMessage, m_services, m_strCatalog,
                                             m_settings(), chosen->name, CString());
    EnableButtons();
}

void CVolumesDlg::OnShown() {
    if (!m_pShow || !m_pShow->Done())
        return;
    // Ownership moves out first, so m_pShow is empty before EnableButtons and Finish run, and the
    // show is destroyed as this function returns.
    const std::unique_ptr<CCatalogShow> show = std::move(m_pShow);
    SetDlgItemText(IDC_VOLUMES_STATUS, "");
    EnableButtons();
    show->Finish(*this);
}
