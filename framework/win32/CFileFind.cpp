#include "../CFileFind.h"
#include "../CFileSystem.h"

#include <windows.h>

#include <string>

#include "SystemPath.h"
#include "Utf16.h"

namespace {

int64_t TicksOf(const FILETIME& time) {
    return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Junctions and symbolic links are listed but never entered; other reparse points (cloud
// placeholders, deduplicated files) are ordinary directories.
bool IsLink(const WIN32_FIND_DATAW& data) {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    return data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT ||
           data.dwReserved0 == IO_REPARSE_TAG_SYMLINK;
}

}  // namespace

struct CFileFind::Impl {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data;
    bool pending = false;  // data holds an entry not yet handed out
    std::string name;      // the name handed out last, in UTF-8
    DWORD error = 0;       // why the directory could not be opened or read to its end
};

CFileFind::CFileFind() : m_impl(new Impl) {}

CFileFind::~CFileFind() {
    Close();
}

bool CFileFind::Open(const CString& directory, bool, bool) {
    Close();
    // "*" matches every name; a deep directory's pattern takes the long form.
    const std::wstring pattern = ToSystemPath(directory + "*");
    m_impl->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &m_impl->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    m_impl->pending = m_impl->find != INVALID_HANDLE_VALUE;
    m_impl->error = m_impl->pending ? 0 : GetLastError();
    // The root of an empty drive has no entries at all, not even "." and "..".
    if (m_impl->error == ERROR_FILE_NOT_FOUND) {
        m_impl->error = 0;
        return true;
    }
    return m_impl->pending;
}

bool CFileFind::Next(CDirectoryEntry& entry) {
    if (m_impl->find == INVALID_HANDLE_VALUE)
        return false;
    // The first entry came with FindFirstFileEx; the name handed out stays valid until this call.
    if (!m_impl->pending && !FindNextFileW(m_impl->find, &m_impl->data)) {
        const DWORD error = GetLastError();
        m_impl->error = error == ERROR_NO_MORE_FILES ? 0 : error;
        return false;
    }
    m_impl->pending = false;
    const WIN32_FIND_DATAW& data = m_impl->data;
    FromUtf16(data.cFileName, m_impl->name);
    entry.name = m_impl->name;
    entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isLink = IsLink(data);
    entry.length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.lastWrite = CTime::FromFileTicks(TicksOf(data.ftLastWriteTime));
    return true;
}

CString CFileFind::Failure() {
    return m_impl->error ? CFileSystem::ErrorText(static_cast<int>(m_impl->error)) : CString();
}

void CFileFind::Close() {
    if (m_impl->find != INVALID_HANDLE_VALUE)
        FindClose(m_impl->find);
    m_impl->find = INVALID_HANDLE_VALUE;
    m_impl->pending = false;
}

void CFileFind::Finish() {
    Close();
}

// One large fetch per directory already keeps the device busy; nothing is read ahead.
void CFileFind::Plan(const CStringList&) {}

bool CFileFind::Planning() {
    return false;
}
