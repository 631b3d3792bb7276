/*
 * Looks up the path of a shell special folder by loading SHGetFolderPathW at run time, then
 * appends a tail to it.
 */
#include "CShellFolder.h"

#include <string>

#include "Utf16.h"

namespace {

typedef HRESULT(WINAPI* GetFolderPathFunction)(HWND, int, HANDLE, DWORD, LPWSTR);

}  // namespace

CShellFolder::Result CShellFolder::GetPath(HWND owner, int folderId, const CString& tail,
                                           CString& path) {
    HMODULE shell = LoadLibraryW(L"shell32.dll");
    FARPROC function = shell ? GetProcAddress(shell, "SHGetFolderPathW") : nullptr;
    if (!function) {
        if (shell)
            FreeLibrary(shell);
        return kNoFunction;
    }
    auto getFolderPath = reinterpret_cast<GetFolderPathFunction>(reinterpret_cast<void*>(function));
    wchar_t buffer[MAX_PATH] = L"";
    // Flag 0 asks for the folder's current path, and any result other than S_OK counts as not
    // found.
    HRESULT result = getFolderPath(owner, folderId, nullptr, 0, buffer);
    FreeLibrary(shell);
    if (result != S_OK)
        return kNotFound;
    std::wstring folder(buffer, wcsnlen(buffer, MAX_PATH));
    std::wstring wideTail = ToUtf16(tail.View());
    // When the joined path would not fit, kFound is still returned and path stays unchanged.
    if (folder.size() + wideTail.size() < MAX_PATH)
        path = FromUtf16(folder + wideTail);
    return kFound;
}
