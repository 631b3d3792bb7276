/*
 * Shows the shell's folder picker in a COM session of its own and turns the chosen item into a
 * UTF-8 path. Each early exit releases what was taken before it, in reverse order.
 */
#include "CFolderDialog.h"

#include <shlobj.h>

#include <string>

#include "Utf16.h"

namespace {

// A folder picked deep down has a path of any length: the buffer takes the longest there is.
const DWORD kLongestPath = 32768;

}  // namespace

bool CFolderDialog::Pick(HWND owner, const char* instruction, CString& path) {
    if (FAILED(CoInitialize(nullptr)))
        return false;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator))) {
        CoUninitialize();
        return false;
    }
    std::wstring title = ToUtf16(instruction ? instruction : "");
    std::wstring buffer(kLongestPath, L'\0');
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.pszDisplayName = buffer.data();
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = SHBrowseForFolderW(&info);
    if (chosen) {
        // Cleared first, so a failed path conversion cannot leave behind the display name the
        // picker wrote into this same buffer.
        buffer[0] = L'\0';
        SHGetPathFromIDListEx(chosen, buffer.data(), kLongestPath, GPFIDL_DEFAULT);
        allocator->Free(chosen);
        path = FromUtf16(buffer.c_str());
    }
    allocator->Release();
    CoUninitialize();
    return chosen != nullptr;
}
