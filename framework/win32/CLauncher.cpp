/*
 * Hands programs and documents to the system and lets go at once. The handles CreateProcessW
 * returns are closed straight away, which leaves the started process running.
 */
#include "CLauncher.h"

#include <shellapi.h>

#include <string>

#include "Utf16.h"

bool CLauncher::StartProcess(const char* commandLine, int show) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    // A negative show leaves STARTF_USESHOWWINDOW unset, so the program chooses its own window
    // state.
    if (show >= 0) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = static_cast<WORD>(show);
    }
    PROCESS_INFORMATION process = {};
    // The system may write into the command line, so it gets a copy of its own.
    std::wstring writable = ToUtf16(commandLine ? commandLine : "");
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

bool CLauncher::Open(const char* target) {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", ToUtf16(target ? target : "").c_str(),
                                     nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success only by a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}
