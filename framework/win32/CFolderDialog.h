#pragma once

#include <windows.h>

#include "CString.h"

// The shell's folder picker: the whole namespace of the shell as a tree, in which only folders
// of the file system can be confirmed.
class CFolderDialog {
public:
    // Shows the picker, owned by owner, with the instruction above the tree. True and the
    // folder's path (a drive root with its backslash, any other folder without) when one was
    // chosen; false when the user cancelled, or when COM or the shell's allocator could not be
    // had.
    static bool Pick(HWND owner, const char* instruction, CString& path);
};
