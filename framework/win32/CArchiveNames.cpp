#include "../CArchiveNames.h"

#include <archive_entry.h>
#include <windows.h>

#include <cstring>

#include "Utf16.h"

namespace {

bool IsUtf8(const char* text) {
    const int length = static_cast<int>(std::strlen(text));
    return length == 0 ||
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0) > 0;
}

}  // namespace

CArchiveNames::CArchiveNames() = default;

CArchiveNames::~CArchiveNames() = default;

// libarchive's UTF-8 form of a name passes through the ANSI code page on Windows and loses what
// that cannot hold: the wide form is whole. A Rock Ridge name is taken as ANSI there, so its
// stored bytes are what the disc holds; a Joliet name's are the ANSI form of its wide one.
CString CArchiveNames::Name(archive_entry* entry, bool image) {
    const char* stored = archive_entry_pathname(entry);
    if (image && stored && IsUtf8(stored))
        return CString(stored);
    const wchar_t* wide = archive_entry_pathname_w(entry);
    if (wide)
        return FromUtf16(wide);
    return CString(stored ? stored : "");
}
