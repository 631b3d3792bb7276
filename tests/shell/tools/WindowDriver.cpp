// Drives the program's windows from outside, for the screenshot script:
//     window_driver wait <caption>           waits up to a minute for a visible window
//     window_driver command <caption> <id>   sends the window the command id, without waiting
//     window_driver pick <caption> <folder>  selects the folder in the folder picker of that
//                                            caption and confirms it
//     window_driver find <caption>           whether such a window is visible now, without waiting
//     window_driver run <command line>       starts the command line exactly as given, as the
//                                            shell starts a menu entry's command, without waiting
//     window_driver type <caption> <id> <text>  sets the text of the control id, as typing does
//     window_driver close <caption>          asks the window to close, without waiting
// Ends with 0 on success, 1 when no such window came.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <cwchar>

namespace {

struct Search {
    std::string caption;
    HWND window = nullptr;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
    Search* search = reinterpret_cast<Search*>(data);
    char caption[256] = "";
    GetWindowTextA(window, caption, sizeof(caption));
    if (!IsWindowVisible(window) || search->caption != caption)
        return TRUE;
    search->window = window;
    return FALSE;
}

HWND WaitFor(const std::string& caption) {
    Search search{caption};
    for (int i = 0; i < 600 && !search.window; i++) {
        EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
        if (!search.window)
            Sleep(100);
    }
    return search.window;
}

// The picker belongs to another process: the folder's path is put into that process's memory
// for the picker to read.
bool Pick(HWND picker, const char* folder) {
    DWORD processId = 0;
    GetWindowThreadProcessId(picker, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (!process)
        return false;
    wchar_t path[MAX_PATH] = L"";
    MultiByteToWideChar(CP_UTF8, 0, folder, -1, path, MAX_PATH);
    void* remote = VirtualAllocEx(process, nullptr, sizeof(path), MEM_COMMIT, PAGE_READWRITE);
    bool picked = remote != nullptr;
    // The picker of some systems finds a deep folder only one level after the other.
    for (size_t end = 3; picked; end++) {
        if (path[end] != L'\\' && path[end] != L'\0')
            continue;
        wchar_t part[MAX_PATH] = L"";
        wcsncpy(part, path, end);
        picked = WriteProcessMemory(process, remote, part, sizeof(part), nullptr);
        if (picked)
            SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
        if (path[end] == L'\0')
            break;
    }
    // Once more, now that the folder's parents are open.
    if (picked)
        SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    if (picked) {
        PostMessageA(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
    CloseHandle(process);
    return picked;
}

}  // namespace

// The command as one argument, read from the wide command line, so that its own quotes and
// backslashes reach the program as the shell would pass them.
bool Run() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3) {
        if (arguments)
            LocalFree(arguments);
        return false;
    }
    std::wstring command = arguments[2];
    LocalFree(arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return true;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "run")
        return Run() ? 0 : 1;
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_driver wait|command <caption> [<id>]\n");
        return 2;
    }
    if (std::string(argv[1]) == "find") {
        Search search{argv[2]};
        EnumWindows(Match, reinterpret_cast<LPARAM>(&search));
        return search.window ? 0 : 1;
    }
    HWND window = WaitFor(argv[2]);
    if (!window) {
        std::fprintf(stderr, "no window \"%s\"\n", argv[2]);
        return 1;
    }
    if (std::string(argv[1]) == "pick" && argc > 3)
        return Pick(window, argv[3]) ? 0 : 1;
    if (std::string(argv[1]) == "command" && argc > 3)
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(std::atoi(argv[3]), BN_CLICKED), 0);
    if (std::string(argv[1]) == "type" && argc > 4)
        SetDlgItemTextA(window, std::atoi(argv[3]), argv[4]);
    if (std::string(argv[1]) == "close")
        PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}
