/*
 * Sends the report job's notices and its replace question to the window's thread, and stops the
 * job either on the progress's cancel or on the stop function set through StopWhen.
 */
#include "CWorkerHost.h"

CWorkerHost::CWorkerHost(HWND window, CListingProgress& progress, CSystemServices& services)
    : m_hWnd(window),
      m_progress(progress),
      m_counting(services.FolderReader(CShellHost::Enumerator()), progress) {}

CDirectoryEnumerator& CWorkerHost::Enumerator() {
    return m_counting;
}

bool CWorkerHost::Cancelled() {
    // m_stop is tested before it is called because StopWhen may never have run, and calling an
    // empty std::function throws.
    return m_progress.CancelRequested() || (m_stop && m_stop());
}

void CWorkerHost::ShowError(const CString& text) {
    OnWindowThread([&] { CShellHost::ShowError(text); });
}

bool CWorkerHost::AskYesNo(const CString& text) {
    bool yes = false;
    // yes is set before AskYesNo returns, because the send below waits for the answer.
    OnWindowThread([&] { yes = CShellHost::AskYesNo(text); });
    return yes;
}

// The window's thread runs the call while serving its messages; this thread waits for it.
void CWorkerHost::OnWindowThread(const std::function<void()>& call) {
    // Passing the address of a local works because SendMessageW returns only after the window has
    // run it.
    SendMessageW(m_hWnd, kCallMessage, 0, reinterpret_cast<LPARAM>(&call));
}
