#pragma once

#include <vector>

#include "CSystemHost.h"

// The report job's host in the dialog program: notices in the application's message box,
// the replace question in a system message box of its own.
//
// A web page or a JSON document cannot be appended to another: for them No to the replace
// question leaves the file alone, and the job then opens nothing and tells nothing more.
class CShellHost : public CSystemHost {
public:
    // Whether No to the replace question appends; true unless told otherwise.
    void AllowAppend(bool allow) { m_bAppendAllowed = allow; }
    // True when the user chose to leave an existing file alone.
    bool Declined() const { return m_bDeclined; }

    bool OpenOutput(CTextStream& stream, const CString& path, const char* mode) override;
    void ShowError(const CString& text) override;
    bool AskYesNo(const CString& text) override;
    // Kept, to be told in one notice once the listing is written.
    void CannotRead(const CString& path, const CString& reason) override;
    // The notice of the folders that could not be read in full, when there were any.
    void TellFailedDirectories();

private:
    bool m_bAppendAllowed = true;
    bool m_bDeclined = false;
    std::vector<CString> m_failed;
};
