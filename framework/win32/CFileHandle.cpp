/*
 * Writes output either to a file, opened for appending or replacing, or to standard output. When
 * standard output is a console, the bytes are held until whole UTF-8 characters can go through
 * CConsole::Write. Handles this object opened are closed by Close, and standard output is left
 * open. The error of the last failed write is kept so that ReaderGone can tell a vanished reader
 * from other failures.
 */
#include "../CFileHandle.h"

#include <windows.h>

#include <string>

#include "../CConsole.h"
#include "SystemPath.h"

namespace {

// The length of text without an unfinished UTF-8 sequence at its end.
size_t CompleteLength(const std::string& text) {
    // Steps back over at most four trailing continuation bytes (10xxxxxx) to find where the last
    // character starts.
    size_t start = text.size();
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        start--;
    if (start == 0)
        return text.size();
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    // For the ending E2 82, the loop stops with E2 as lead, which needs 3 bytes while 2 are
    // present, so the result is start - 1 and both bytes wait. A lead that is ASCII or itself a
    // continuation byte needs 1, so the whole text goes.
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.size() - (start - 1) < needed ? start - 1 : text.size();
}

}  // namespace

struct CFileHandle::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool owned = false;
    DWORD error = 0;
    // A console takes characters, not bytes: what goes there is written as text, and the start
    // of a character cut off at the end of one write waits for the next.
    bool console = false;
    std::string unfinished;

    bool WriteToConsole(const char* data, size_t length);
};

bool CFileHandle::Impl::WriteToConsole(const char* data, size_t length) {
    unfinished.append(data, length);
    const size_t complete = CompleteLength(unfinished);
    // The error is whatever the system last set inside CConsole::Write.
    if (!CConsole::Write(CConsole::kOutput, std::string_view(unfinished).substr(0, complete))) {
        error = GetLastError();
        return false;
    }
    unfinished.erase(0, complete);
    return true;
}

CFileHandle::CFileHandle() : m_impl(new Impl) {}

CFileHandle::~CFileHandle() {
    Close();
}

bool CFileHandle::Open(const CString& path, bool append) {
    Close();
    // Appending also reads, so that DropFinalByte can look at the last byte already in the file.
    DWORD access = append ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    HANDLE file =
        CreateFileW(ToSystemPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    *m_impl = Impl{file, true, 0, false, {}};
    LARGE_INTEGER zero = {};
    // Later writes go after what the file already holds; a replaced file is empty, so this changes
    // nothing there.
    SetFilePointerEx(file, zero, nullptr, FILE_END);
    return true;
}

void CFileHandle::OpenStandardOutput() {
    Close();
    *m_impl = Impl{
        GetStdHandle(STD_OUTPUT_HANDLE), false, 0, CConsole::IsTerminal(CConsole::kOutput), {}};
}

bool CFileHandle::IsOpen() const {
    // GetStdHandle can give a null handle when there is no standard output.
    return m_impl->file != INVALID_HANDLE_VALUE && m_impl->file != nullptr;
}

void CFileHandle::DropFinalByte(char byte) {
    HANDLE file = m_impl->file;
    LARGE_INTEGER size, last = {};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size) || size.QuadPart == 0)
        return;
    last.QuadPart = size.QuadPart - 1;
    char c;
    DWORD read = 0;
    if (SetFilePointerEx(file, last, nullptr, FILE_BEGIN) &&
        ReadFile(file, &c, 1, &read, nullptr) && read == 1 && c == byte) {
        SetFilePointerEx(file, last, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
    LARGE_INTEGER zero = {};
    // The read moved the pointer, so it goes back to the end whether or not a byte was cut: for
    // "abc\n" with '\n', size 4 gives last 3 and the file ends as "abc".
    SetFilePointerEx(file, zero, nullptr, FILE_END);
}

bool CFileHandle::Write(const char* data, size_t length) {
    if (m_impl->console)
        return m_impl->WriteToConsole(data, length);
    while (length > 0) {
        // Pieces of at most 0x40000000 bytes keep each count within a DWORD; a short write loops
        // on the rest.
        DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        // A write of nothing counts as a failure, or the loop would never end.
        if (!WriteFile(m_impl->file, data, chunk, &written, nullptr) || written == 0) {
            m_impl->error = GetLastError();
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool CFileHandle::ReaderGone() const {
    // Both are what a write gives once the reader at the pipe's other end has gone.
    return m_impl->error == ERROR_BROKEN_PIPE || m_impl->error == ERROR_NO_DATA;
}

bool CFileHandle::Close() {
    Impl& d = *m_impl;
    bool closed = true;
    // A character left unfinished at the end is shown as what it is, a malformed one.
    if (d.console && !d.unfinished.empty())
        closed = CConsole::Write(CConsole::kOutput, d.unfinished);
    d.unfinished.clear();
    d.console = false;
    if (IsOpen() && d.owned)
        closed = CloseHandle(d.file) != 0 && closed;
    d.file = INVALID_HANDLE_VALUE;
    return closed;
}
