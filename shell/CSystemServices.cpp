/*
 * Passes each request of the program to the launcher, the clock or the system, and picks how a
 * written listing is opened from its format.
 */
#include "CSystemServices.h"

#include "CLauncher.h"
#include "CTime.h"

bool CSystemServices::LaunchProcess(const char* commandLine) {
    return CLauncher::StartProcess(commandLine);
}

bool CSystemServices::OpenWebPage(const char* address) {
    return CLauncher::Open(address);
}

void CSystemServices::StartHelpViewer(const char* commandLine) {
    CLauncher::StartProcess(commandLine, SW_SHOW);
}

int64_t CSystemServices::Now() {
    return CTime::Now().GetTime();
}

bool CSystemServices::GetWindowsVersion(OSVERSIONINFOW& info) {
    return GetVersionExW(&info) != 0;
}

// The name goes unquoted: the editor takes the rest of its command line as the file name.
void CSystemServices::OpenListing(ReportFormat format, const CString& file) {
    // A web page is only offered to the browser; a table falls back to the editor when the default
    // opener fails.
    if (format == ReportFormat::kHtml || format == ReportFormat::kCsv) {
        if (!OpenWebPage(file) && format == ReportFormat::kCsv)
            LaunchProcess(CString("Notepad.exe ") + file);
    } else
        LaunchProcess(CString("Notepad.exe ") + file);
}
