// Drives the program's windows from outside, for the screenshot script:
//     window_driver wait <caption>           waits up to a minute for a visible window
//     window_driver command <caption> <id>   sends the window the command id, without waiting
//     window_driver pick <caption> <folder>  selects the folder in the folder picker of that
//                                            caption and confirms it
// Ends with 0 on success, 1 when no such window came.
#include <windows.h>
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

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_driver wait|command <caption> [<id>]\n");
        return 2;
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
    return 0;
}
