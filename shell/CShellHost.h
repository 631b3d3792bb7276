#pragma once

#include <vector>

#include "CSystemHost.h"

// The report job's host in the dialog program: notices in the application's message box,
// the replace question in a system message box of its own.
class CShellHost : public CSystemHost {
public:
    void ShowError(const CString& text) override;
    bool AskYesNo(const CString& text) override;
    // Kept, to be told in one notice once the listing is written.
    void DirectoryFailed(const CString& directory, const CString& reason) override;
    // The notice of the folders that could not be read in full, when there were any.
    void TellFailedDirectories();

private:
    std::vector<CString> m_failed;
};
