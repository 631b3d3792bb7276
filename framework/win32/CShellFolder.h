#pragma once

#include <windows.h>

#include "CString.h"

// A special folder of the shell, such as the user's documents, by its CSIDL number.
class CShellFolder {
public:
    enum Result { kFound, kNoFunction, kNotFound };

    // Puts the folder's path, without a trailing backslash, followed by tail into path, when the
    // two fit in the MAX_PATH characters of the shell's buffer; otherwise path stays as it was.
    // kNoFunction when the shell has no folder function, kNotFound when it knows no such folder.
    // The shell's function is looked up when it is needed, not imported.
    static Result GetPath(HWND owner, int folderId, const CString& tail, CString& path);
};
