#pragma once

// While one lives, libarchive converts the names of archives to UTF-8 on this thread: it
// converts them to the character set of the thread's locale, which on Linux is ASCII in the
// "C" locale the program runs in, and a name beyond ASCII would be lost. Windows' half has
// nothing to change: there libarchive's names go through UTF-16.
class CArchiveNames {
public:
    CArchiveNames();
    ~CArchiveNames();
    CArchiveNames(const CArchiveNames&) = delete;
    CArchiveNames& operator=(const CArchiveNames&) = delete;

private:
    void* m_previous = nullptr;
    void* m_utf8 = nullptr;
};
