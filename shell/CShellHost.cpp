#include "CShellHost.h"

#include <windows.h>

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
