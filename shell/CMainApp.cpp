/*
 * Starts the program by loading the profile settings, then runs the main dialog modally with the
 * folder named on the command line, and returns FALSE once that dialog has closed.
 */
#include "CMainApp.h"

#include "CDirectoryReport.h"
#include "CMainDlg.h"
#include "CSystemServices.h"

CMainApp theApp;

CMainApp::CMainApp() = default;

CMainApp::~CMainApp() = default;

BOOL CMainApp::InitInstance() {
    InitProfile();
    CSystemServices services;
    CMainDlg dlg(services);
    dlg.m_strStartFolder = GetCommandLineFolder(m_lpCmdLine);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

void CMainApp::InitProfile() {
    SetRegistryKey("Nembrant");
    // The default output file is quorvel.txt in the folder of m_pszHelpFilePath, so "C:\App\x.hlp"
    // gives "C:\App\quorvel.txt".
    m_strDefaultOutputFile = GetPathDirectory(m_pszHelpFilePath);
    m_strDefaultOutputFile =
        CDirectoryReport::EnsureTrailingBackslash(m_strDefaultOutputFile, '\\') + "quorvel.txt";
}

// In UTF-8 no byte of a longer character has the value of a backslash.
CString CMainApp::GetPathDirectory(const CString& path) {
    long long last = path.ReverseFind('\\');
    // The kept part ends with the backslash, so "C:\a\b.txt" gives "C:\a\", and a path with no
    // backslash gives an empty string.
    return last < 0 ? CString() : path.Left(static_cast<size_t>(last) + 1);
}

CString CMainApp::GetPathFileTail(const CString& path) {
    long long last = path.ReverseFind('\\');
    // Mid keeps the backslash, so "C:\a\b.txt" gives "\b.txt".
    return last < 0 ? CString() : path.Mid(static_cast<size_t>(last));
}

CString CMainApp::GetCommandLineFolder(const CString& arguments) {
    std::string_view text = arguments.View();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        if (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
    }
    return CString(text);
}
