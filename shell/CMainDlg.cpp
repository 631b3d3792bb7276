#include "CMainDlg.h"

#include <shlobj.h>

#include "CAboutDlg.h"
#include "CCatalog.h"
#include "CExcludePatterns.h"
#include "CFindDlg.h"
#include "CFolderDialog.h"
#include "CMainApp.h"
#include "CMenu.h"
#include "CPaintDC.h"
#include "CProgressDlg.h"
#include "CSettingsDlg.h"
#include "CShellFolder.h"
#include "CUpdateReminder.h"
#include "CVolumeAdder.h"
#include "CWorkerHost.h"
#include "CWorkerThread.h"
#include "Utf16.h"
#include "VendorPages.h"
#include "resource.h"

namespace {

const char kSection[] = "settings";
// The first major version that has the documents folder; assumed when the version is unknown.
const DWORD kFolderVersion = 5;
// Posted to the window by itself once it has opened, to list the folder of the command line.
const UINT kListStartFolder = WM_APP + 2;

// A stored number, or the default when it is none of 0 to most.
int32_t ProfileChoice(const char* entry, uint32_t most) {
    const uint32_t value = AfxGetApp()->GetProfileInt(kSection, entry, 0);
    return static_cast<int32_t>(value <= most ? value : 0);
}

}  // namespace

CMainDlg::CMainDlg(CSystemServices& services, CWnd* parent)
    : CDialog(IDD_MAIN, parent),
      m_bIncludeSize(0),
      m_bIncludeTime(0),
      m_nView(0),
      m_hIcon(LoadIconW(AfxGetApp()->m_hInstance, MAKEINTRESOURCEW(IDR_MAINFRAME))),
      m_osvi(),
      m_bTotals(0),
      m_nSort(0),
      m_bReverse(0),
      m_nDepth(0),
      m_nOutput(0),
      m_bCatalog(0),
      m_bArchives(0),
      m_services(services) {}

CMainDlg::~CMainDlg() = default;

BOOL CMainDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AddAboutItem();
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    SendMessage(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
    m_osvi.dwOSVersionInfoSize = sizeof(m_osvi);
    if (!m_services.GetWindowsVersion(m_osvi)) {
        MessageBox("Can get Windows Version", "Error", MB_OK);
        m_osvi.dwMajorVersion = kFolderVersion;
    }
    LoadSettings();
    DragAcceptFiles(m_hWnd, TRUE);
    if (!m_strStartFolder.IsEmpty())
        PostMessageW(m_hWnd, kListStartFolder, 0, 0);
    return TRUE;
}

ReportOptions CMainDlg::Options() const {
    ReportOptions options;
    options.view = m_nView != 0 ? ReportView::kTree : ReportView::kList;
    options.sizes = m_bIncludeSize == 1;
    options.dates = m_bIncludeTime == 1;
    options.totals = m_bTotals == 1;
    options.maxDepth = m_nDepth > 0 && m_nDepth <= kMaxDepth ? m_nDepth : 0;
    options.excludes = CExcludePatterns::Split(m_strExclude);
    options.sort =
        m_nSort >= 0 && m_nSort <= 3 ? static_cast<ReportSort>(m_nSort) : ReportSort::kNone;
    options.reverse = m_bReverse == 1;
    options.format = m_nOutput == 1   ? ReportFormat::kHtml
                     : m_nOutput == 2 ? ReportFormat::kJson
                     : m_nOutput == 3 ? ReportFormat::kCsv
                                      : ReportFormat::kText;
    options.archives = m_bArchives == 1 ? 1 : 0;
    return options;
}

void CMainDlg::AddAboutItem() {
    CMenu menu = GetSystemMenu(FALSE);
    if (!menu.m_hMenu)
        return;
    CString text = AfxLoadString(IDS_ABOUTBOX);
    if (text.IsEmpty())
        return;
    menu.AppendMenu(MF_SEPARATOR);
    menu.AppendMenu(MF_STRING, IDM_ABOUTBOX, text);
}

void CMainDlg::LoadSettings() {
    CWinApp* app = AfxGetApp();
    m_bIncludeSize = static_cast<int32_t>(app->GetProfileInt(kSection, "size", 0));
    m_bIncludeTime = static_cast<int32_t>(app->GetProfileInt(kSection, "time", 0));
    m_nView = static_cast<int32_t>(app->GetProfileInt(kSection, "format", 0));
    m_strOutputFile =
        GetFolderProfileString(kSection, "filename", theApp.m_strDefaultOutputFile, CSIDL_PERSONAL);
    m_bTotals = ProfileChoice("totals", 1);
    m_nSort = ProfileChoice("sort", 3);
    m_bReverse = ProfileChoice("reverse", 1);
    m_nDepth = ProfileChoice("depth", kMaxDepth);
    m_strExclude = app->GetProfileString(kSection, "exclude", "");
    m_nOutput = ProfileChoice("output", 3);
    m_bCatalog = ProfileChoice("catalog", 1);
    m_bArchives = ProfileChoice("archives", 1);
}

// The folder is looked up and any notice shown every time, whether or not a name is stored.
// A folder whose path leaves no room for the file tail gives the default path unchanged.
CString CMainDlg::GetFolderProfileString(const char* section, const char* entry,
                                         const CString& defaultPath, int folderId) {
    CWinApp* app = AfxGetApp();
    if (m_osvi.dwMajorVersion < kFolderVersion)
        return app->GetProfileString(section, entry, defaultPath);
    CString path = defaultPath;
    switch (CShellFolder::GetPath(m_hWnd, folderId, CMainApp::GetPathFileTail(defaultPath), path)) {
        case CShellFolder::kNoFunction:
            MessageBox("Can not get SHGetFolderPathA!", "Error", MB_OK);
            return app->GetProfileString(section, entry, defaultPath);
        case CShellFolder::kNotFound:
            MessageBox("Can not get My Documents directory!", "Error", MB_OK);
            break;
        case CShellFolder::kFound:
            break;
    }
    return app->GetProfileString(section, entry, path);
}

bool CMainDlg::OnCommand(UINT id) {
    switch (id) {
        case IDC_DISPLAY:
            OnDisplay();
            return true;
        case IDC_SETTINGS:
            OnSettings();
            return true;
        case ID_HELP:
            OnHelpCommand();
            return true;
        case IDC_ABOUT:
            OnAbout();
            return true;
        case IDC_FIND:
            OnFind();
            return true;
    }
    return CDialog::OnCommand(id);
}

bool CMainDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
        case CWorkerHost::kCallMessage:
            RunCall(lParam);
            return true;
        case WM_SETCURSOR:
            result = TRUE;
            return OnSetCursor(lParam);
        case WM_SYSCOMMAND:
            return OnSysCommand(static_cast<UINT>(wParam));
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            result = reinterpret_cast<LRESULT>(m_hIcon);
            return true;
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return true;
        case kListStartFolder:
            ListFolder(m_strStartFolder);
            return true;
        case WM_DESTROY:
            OnDestroy();
            return false;
    }
    return false;
}

// The system keeps the low four bits of a system command for itself.
bool CMainDlg::OnSysCommand(UINT id) {
    if ((id & 0xFFFFFFF0u) != IDM_ABOUTBOX)
        return false;
    OnAbout();
    return true;
}

// Only the minimised window is painted here: its icon, centred; otherwise the dialog paints
// itself as usual.
bool CMainDlg::OnPaint() {
    if (!IsIconic())
        return false;
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    int x = (rect.right - rect.left - cxIcon + 1) / 2;
    int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return true;
}

void CMainDlg::OnDestroy() {
    WinHelp(0, HELP_QUIT);
    CUpdateReminder(*AfxGetApp(), m_services).PromptForUpdateCheck(kProductPage);
}

// A second Display while a listing is written is not started: the button is disabled then, and
// a click that comes all the same is ignored.
void CMainDlg::OnDisplay() {
    if (IsListing())
        return;
    CString folder;
    if (!PickFolder(m_hWnd, folder))
        return;
    ListFolder(folder);
}

// The first item dropped is listed, as if the folder picker had returned it; a file gets the
// listing's notice for what is not a folder. A drop while a listing is written is ignored, as
// Display is then.
void CMainDlg::OnDropFiles(HDROP drop) {
    CString path;
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    if (length > 0 && length != 0xFFFFFFFF) {
        std::wstring name(length + 1, L'\0');
        name.resize(DragQueryFileW(drop, 0, name.data(), length + 1));
        path = FromUtf16(name);
    }
    DragFinish(drop);
    if (!path.IsEmpty())
        ListFolder(path);
}

// The settings are taken once: Settings confirmed while the listing is written change the next
// listing, not this one nor the program that opens it.
void CMainDlg::ListFolder(const CString& folder) {
    if (IsListing())
        return;
    CWinApp* app = AfxGetApp();
    app->DoWaitCursor(1);
    const ReportOptions options = Options();
    CListingProgress progress;
    CWorkerHost host(m_hWnd, progress, m_services);
    host.AllowAppend(options.format == ReportFormat::kText);
    CDirectoryReport report(host);
    report.m_strOutputFile = m_strOutputFile;
    std::unique_ptr<CVolumeAdder> adder;
    if (m_bCatalog == 1) {
        adder = std::make_unique<CVolumeAdder>(CCatalog::DefaultPath(),
                                               [&progress] { return !progress.CancelRequested(); });
        // A catalogue that cannot store the entries (the disk full) stops the listing at once.
        host.StopWhen([&adder] { return adder->StoreFailed(); });
    }
    m_pProgress = &progress;
    const bool written = RunListing(report, folder, options, adder.get());
    m_pProgress = nullptr;
    // A listing cancelled just as it was complete is not opened.
    if (written && !progress.CancelRequested()) {
        host.TellFailedDirectories();
        if (adder)
            TellCatalog(*adder);
        m_services.OpenListing(options.format, report.m_strOutputFile);
    } else if (adder && adder->StoreFailed())
        TellCatalog(*adder);
    app->DoWaitCursor(-1);
    if (m_bQuitAfterListing)
        PostQuitMessage(m_nQuitCode);
    if (m_bCloseAfterListing)
        CDialog::OnCancel();
}

// The job runs on a worker while this thread serves the windows, the progress window among them.
// The catalogue takes the walk's entries as the listing does; it keeps them only when the
// listing was written and not cancelled.
bool CMainDlg::RunListing(CDirectoryReport& report, const CString& folder,
                          const ReportOptions& options, CVolumeAdder* adder) {
    HWND display = GetDlgItem(IDC_DISPLAY);
    if (GetFocus() == display)
        SendMessage(WM_NEXTDLGCTL, 0, FALSE);
    EnableWindow(display, FALSE);
    CProgressDlg progressDlg(*m_pProgress, this);
    progressDlg.Create();
    m_pProgressDlg = &progressDlg;
    bool written = false;
    {
        CListingProgress& progress = *m_pProgress;
        CWorkerThread worker([&report, &written, &progress, adder, folder, options] {
            if (adder && adder->Begin(folder, options.checksums))
                report.m_pAlso = adder->Writer();
            written = report.Run(folder, options);
            report.m_pAlso = nullptr;
            if (adder)
                adder->Finish(written && !progress.CancelRequested());
        });
        WaitForWorker(worker);
    }
    m_pProgressDlg = nullptr;
    progressDlg.DestroyWindow();
    EnableWindow(display, TRUE);
    return written;
}

// The loop a modal dialog would run, until the worker has ended: the main window and the
// progress window get their keys as dialogs do, F1 included, and the worker's notices and
// questions come in as sent messages. A request to quit is kept until the worker is done.
void CMainDlg::WaitForWorker(const CWorkerThread& worker) {
    HANDLE thread = worker.Handle();
    if (!thread)
        return;
    while (MsgWaitForMultipleObjectsEx(1, &thread, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
           WAIT_OBJECT_0) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                m_bQuitAfterListing = true;
                m_nQuitCode = static_cast<int>(msg.wParam);
                m_pProgress->Cancel();
                continue;
            }
            if (CallMsgFilterW(&msg, MSGF_DIALOGBOX))
                continue;
            if (m_pProgressDlg && m_pProgressDlg->m_hWnd &&
                IsDialogMessageW(m_pProgressDlg->m_hWnd, &msg))
                continue;
            if (IsDialogMessageW(m_hWnd, &msg))
                continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

// A notice or question of the listing, shown by this thread as it would be without a worker;
// the progress window keeps out of its way meanwhile.
void CMainDlg::RunCall(LPARAM call) {
    if (m_pProgressDlg)
        m_pProgressDlg->Hold(true);
    (*reinterpret_cast<const std::function<void()>*>(call))();
    if (m_pProgressDlg)
        m_pProgressDlg->Hold(false);
}

// While a listing is written, the pointer over the window says that work goes on in the
// background and that the window can still be used.
bool CMainDlg::OnSetCursor(LPARAM lParam) {
    if (!IsListing() || LOWORD(lParam) != HTCLIENT)
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
    return true;
}

void CMainDlg::OnCancel() {
    if (!IsListing()) {
        CDialog::OnCancel();
        return;
    }
    if (m_bCloseAfterListing)
        return;
    if (MessageBox("A listing is being written. Do you want to cancel it?", nullptr,
                   MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    m_pProgress->Cancel();
    m_bCloseAfterListing = true;
}

bool CMainDlg::PickFolder(HWND owner, CString& path) {
    return CFolderDialog::Pick(owner, "Choose a folder", path);
}

void CMainDlg::OnSettings() {
    CSettingsDlg dlg(this);
    dlg.m_bIncludeTime = m_bIncludeTime;
    dlg.m_nView = m_nView;
    dlg.m_bIncludeSize = m_bIncludeSize;
    dlg.m_strOutputFile = m_strOutputFile;
    dlg.m_bTotals = m_bTotals;
    dlg.m_nSort = m_nSort;
    dlg.m_bReverse = m_bReverse;
    dlg.m_nDepth = m_nDepth;
    dlg.m_strExclude = m_strExclude;
    dlg.m_nOutput = m_nOutput;
    dlg.m_bCatalog = m_bCatalog;
    dlg.m_bArchives = m_bArchives;
    dlg.DoModal();
}

// One notice when the listing could not be kept; else what the catalogue now knows of the
// volume, in the window, and a Find window that is open sees the volume.
void CMainDlg::TellCatalog(const CVolumeAdder& adder) {
    if (!adder.Problem().IsEmpty()) {
        SetDlgItemText(IDC_CATALOG_STATUS, "");
        AfxMessageBox(AfxFormatString(IDS_CATALOG_FAILED, adder.Problem()), MB_OK);
        return;
    }
    SetDlgItemText(IDC_CATALOG_STATUS, adder.Summary());
    if (CFindDlg* find = FindDialog())
        find->Refresh();
}

CFindDlg* CMainDlg::FindDialog() const {
    return m_pFind && m_pFind->m_hWnd ? m_pFind.get() : nullptr;
}

// One Find window at a time: a second Find brings it to the front.
void CMainDlg::OnFind() {
    if (CFindDlg* find = FindDialog()) {
        if (::IsIconic(find->m_hWnd))
            ShowWindow(find->m_hWnd, SW_RESTORE);
        SetForegroundWindow(find->m_hWnd);
        return;
    }
    // The catalogue's listings are written with the settings Display would use at that moment.
    m_pFind = std::make_unique<CFindDlg>(
        m_services, CCatalog::DefaultPath(),
        [this] {
            return CCatalogShow::Settings{Options(), m_strOutputFile};
        },
        this);
    if (m_pFind->Create())
        ShowWindow(m_pFind->m_hWnd, SW_SHOW);
}

void CMainDlg::OnHelpCommand() {
    CString commandLine = CString("hh.exe ") +
                          CMainApp::GetPathDirectory(AfxGetApp()->m_pszHelpFilePath) +
                          "help.chm::/Introduction.htm";
    m_services.StartHelpViewer(commandLine);
}

void CMainDlg::OnAbout() {
    CAboutDlg dlg;
    dlg.DoModal();
}

void CMainDlg::OnOK() {
    m_services.OpenWebPage(kHomePage);
}
