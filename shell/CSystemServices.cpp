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
