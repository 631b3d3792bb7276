/*
 * Thin wrappers that hand the window's handle m_hWnd to the system's wide window functions and
 * convert text between the program's UTF-8 and UTF-16 on the way. The message box and help calls
 * fall back on the application object from AfxGetApp for a caption and the help file path.
 */
#include "CWnd.h"

#include <vector>

#include "CWinApp.h"
#include "Utf16.h"

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return ::SendMessageW(m_hWnd, message, wParam, lParam);
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) const {
    CWinApp* app = AfxGetApp();
    // A null caption takes the application's name; with no application object either, the system's
    // own default caption is shown.
    if (!caption && app)
        caption = app->m_pszAppName;
    return ::MessageBoxW(m_hWnd, ToUtf16(text ? text : "").c_str(),
                         caption ? ToUtf16(caption).c_str() : nullptr, type);
}

HWND CWnd::GetDlgItem(int id) const {
    return ::GetDlgItem(m_hWnd, id);
}

void CWnd::SetDlgItemText(int id, const char* text) const {
    ::SetDlgItemTextW(m_hWnd, id, ToUtf16(text ? text : "").c_str());
}

CString CWnd::GetDlgItemText(int id) const {
    HWND control = GetDlgItem(id);
    int length = ::GetWindowTextLengthW(control);
    if (length <= 0)
        return CString();
    // The extra unit is room for the terminating zero the system writes.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    int copied = ::GetWindowTextW(control, text.data(), length + 1);
    // The count actually copied is used, as it can fall short of the reported length; a failed
    // copy gives empty text.
    return FromUtf16(std::wstring_view(text.data(), copied > 0 ? static_cast<size_t>(copied) : 0));
}

CMenu CWnd::GetSystemMenu(BOOL revert) const {
    return CMenu(::GetSystemMenu(m_hWnd, revert));
}

BOOL CWnd::IsIconic() const {
    return ::IsIconic(m_hWnd);
}

void CWnd::GetClientRect(RECT* rect) const {
    ::GetClientRect(m_hWnd, rect);
}

BOOL CWnd::WinHelp(ULONG_PTR data, UINT command) {
    CWinApp* app = AfxGetApp();
    const std::wstring helpFile =
        ToUtf16(app && app->m_pszHelpFilePath ? app->m_pszHelpFilePath : "");
    // With no application object no help file is named. When help cannot start, the user is told
    // in a message box and FALSE comes back.
    if (::WinHelpW(m_hWnd, app ? helpFile.c_str() : nullptr, command, data))
        return TRUE;
    AfxMessageBox("Failed to launch help.");
    return FALSE;
}
