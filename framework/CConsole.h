#pragma once

#include <cstddef>
#include <string_view>

// What a command-line program needs to know about the terminal it runs in.
class CConsole {
public:
    enum Stream { kInput, kOutput, kError };

    // True when the stream is an interactive terminal (not a file, a pipe or a null device).
    static bool IsTerminal(Stream stream);
    // Columns of the terminal behind the stream; 80 when it cannot be told.
    static size_t Columns(Stream stream);
    // Lets a write to a pipe whose reader has gone fail with an error instead of ending the
    // process, so the program can end the way it chooses.
    static void IgnoreBrokenPipe();
    // From here on an interrupt from the terminal (Ctrl-C or Ctrl-Break; on POSIX also a request
    // to terminate) no longer ends the process on the spot but is remembered, so the program can
    // leave its files in order first. A read from the terminal that it interrupts ends early.
    static void CatchInterrupt();
    // True once such an interrupt came.
    static bool Interrupted();
    // Writes text to standard output or error at once. A Windows console is given the characters
    // of the UTF-8 text, whatever its code page; a file or a pipe gets the bytes, as the C
    // library writes them. False when the write failed.
    static bool Write(Stream stream, std::string_view text);
};
