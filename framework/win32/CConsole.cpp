#include "../CConsole.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "Utf16.h"

namespace {

const size_t kDefaultColumns = 80;
// Consoles of old take a limited amount per call.
const size_t kConsoleChunk = 8192;
// A console that is closed, or a session that ends, ends the process as soon as the handler
// returns: it waits this long for the program to leave its files in order.
const DWORD kClosingGraceMilliseconds = 4000;

std::atomic<bool> g_interrupted(false);

// Runs on a thread of its own, which the system starts for the event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    g_interrupted = true;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        Sleep(kClosingGraceMilliseconds);
    return TRUE;
}

HANDLE Handle(CConsole::Stream stream) {
    switch (stream) {
        case CConsole::kInput:
            return GetStdHandle(STD_INPUT_HANDLE);
        case CConsole::kOutput:
            return GetStdHandle(STD_OUTPUT_HANDLE);
        case CConsole::kError:
            break;
    }
    return GetStdHandle(STD_ERROR_HANDLE);
}

bool WriteCharacters(HANDLE console, std::string_view text) {
    const std::wstring wide = ToUtf16(text);
    for (size_t done = 0; done < wide.size();) {
        size_t chunk = wide.size() - done < kConsoleChunk ? wide.size() - done : kConsoleChunk;
        // A pair of surrogates stays in one piece.
        if (chunk < wide.size() - done && wide[done + chunk - 1] >= 0xD800 &&
            wide[done + chunk - 1] <= 0xDBFF)
            chunk--;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, static_cast<DWORD>(chunk), &written,
                           nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

// Only a console has a console mode; the null device, which the run time's isatty also calls a
// character device, has none.
bool CConsole::IsTerminal(Stream stream) {
    DWORD mode;
    return GetConsoleMode(Handle(stream), &mode) != 0;
}

size_t CConsole::Columns(Stream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(Handle(stream), &info))
        return kDefaultColumns;
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<size_t>(columns) : kDefaultColumns;
}

// A write to a closed pipe fails with an error on Windows; there is no signal to ignore.
void CConsole::IgnoreBrokenPipe() {}

void CConsole::CatchInterrupt() {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

bool CConsole::Interrupted() {
    return g_interrupted;
}

// A file or a pipe gets the bytes through the run time, whose text mode ends their lines in
// CR LF as ever; a console gets the characters.
bool CConsole::Write(Stream stream, std::string_view text) {
    if (stream == kInput)
        return false;
    std::FILE* file = stream == kOutput ? stdout : stderr;
    HANDLE handle = Handle(stream);
    DWORD mode;
    if (!GetConsoleMode(handle, &mode)) {
        bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        return std::fflush(file) == 0 && written;
    }
    // What the run time holds for the stream goes first, so that the order stays.
    std::fflush(file);
    return WriteCharacters(handle, text);
}
