#include "CShellHost.h"

#include <windows.h>

#include <string>

#include "CWinApp.h"

bool CShellHost::OpenOutput(CTextStream& stream, const CString& path, const char* mode) {
    if (m_bDeclined)
        return false;
    return CSystemHost::OpenOutput(stream, path, mode);
}

// Once the user has declined, the job's notice that the file could not be opened would only
// contradict the user's own choice.
void CShellHost::ShowError(const CString& text) {
    if (m_bDeclined)
        return;
    AfxMessageBox(text, MB_OK);
}

bool CShellHost::AskYesNo(const CString& text) {
    const bool yes = SystemMessageBox(text, "Warning", MB_YESNO | MB_ICONWARNING) == IDYES;
    if (!yes && !m_bAppendAllowed)
        m_bDeclined = true;
    return yes;
}

void CShellHost::CannotRead(const CString& path, const CString&) {
    m_failed.push_back(path);
}

// One notice, however many there were: the first few paths are enough to go and look. Folders
// not read in full and files (or folders) whose details or content could not be read are counted
// apart.
void CShellHost::TellFailedDirectories() {
    const size_t kShown = 5;
    if (m_failed.empty())
        return;
    size_t folders = 0;
    for (const CString& path : m_failed)
        if (!path.IsEmpty() && path.GetAt(path.GetLength() - 1) == Separator())
            folders++;
    const size_t files = m_failed.size() - folders;
    CString counted;
    if (folders > 0)
        counted = CString(std::to_string(folders)) + (folders == 1 ? " folder" : " folders");
    if (folders > 0 && files > 0)
        counted += " and ";
    if (files > 0)
        counted += CString(std::to_string(files)) + (files == 1 ? " file" : " files");
    CString text = "The listing is written, but " + counted + " could not be read:\n";
    for (size_t i = 0; i < m_failed.size() && i < kShown; i++) text += "\n" + m_failed[i];
    if (m_failed.size() > kShown)
        text += "\n... and " + CString(std::to_string(m_failed.size() - kShown)) + " more";
    AfxMessageBox(text, MB_OK);
}
