#include "CShellHost.h"

#include <windows.h>

#include <string>

#include "CWinApp.h"

void CShellHost::ShowError(const CString& text) {
    AfxMessageBox(text, MB_OK);
}

bool CShellHost::AskYesNo(const CString& text) {
    return SystemMessageBox(text, "Warning", MB_YESNO | MB_ICONWARNING) == IDYES;
}

void CShellHost::DirectoryFailed(const CString& directory, const CString&) {
    m_failed.push_back(directory);
}

// One notice, however many there were: the first few paths are enough to go and look.
void CShellHost::TellFailedDirectories() {
    const size_t kShown = 5;
    if (m_failed.empty())
        return;
    CString text = "The listing is written, but " + CString(std::to_string(m_failed.size())) +
                   (m_failed.size() == 1 ? " folder" : " folders") + " could not be read:\n";
    for (size_t i = 0; i < m_failed.size() && i < kShown; i++) text += "\n" + m_failed[i];
    if (m_failed.size() > kShown)
        text += "\n... and " + CString(std::to_string(m_failed.size() - kShown)) + " more";
    AfxMessageBox(text, MB_OK);
}
