#pragma once

#include "CString.h"

struct archive_entry;

// How a member's name comes out of libarchive in UTF-8 on this host. While one lives, libarchive
// reads names on this thread as the host needs: on Linux it converts them to the character set
// of the thread's locale, which is ASCII in the "C" locale the program runs in, so the thread's
// character type is UTF-8 meanwhile; on Windows names are kept wide, and taken from there.
class CArchiveNames {
public:
    CArchiveNames();
    ~CArchiveNames();
    CArchiveNames(const CArchiveNames&) = delete;
    CArchiveNames& operator=(const CArchiveNames&) = delete;

    // The member's name in UTF-8, or the bytes it was stored in when it has no such form. A disc
    // image's Rock Ridge names carry no character set: their bytes are taken as they are when
    // they are UTF-8.
    static CString Name(archive_entry* entry, bool image);

private:
    void* m_previous = nullptr;
    void* m_utf8 = nullptr;
};
