#pragma once

#include <windows.h>

// Starts other programs, which run on their own: nothing waits for them or watches them.
class CLauncher {
public:
    // Starts the program named first on the command line, found by the system's usual search,
    // with the caller's environment and current directory. show, when given, is how its first
    // window appears. False when the program did not start.
    static bool StartProcess(const char* commandLine, int show = -1);
    // Opens a document or a web address with the program the user chose for its kind.
    static bool Open(const char* target);
};
