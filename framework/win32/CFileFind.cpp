#include "../CFileFind.h"
#include "../CFileSystem.h"

#include <windows.h>

#include <string>

#include "CFolderChunk.h"
#include "CReadAhead.h"
#include "SystemPath.h"
#include "Utf16.h"

// The folders the walk has planned are read ahead by CReadAhead. The walk takes what was read
// ahead only when the folder still looks as it did then; otherwise, and for whatever was not
// read ahead, it reads the folder as it always did, so the entries, their order and the failures
// are the same with or without the read-ahead.

namespace {

void Deliver(const CFolderChunk::Entry& facts, std::string_view name, CDirectoryEntry& entry) {
    entry.name = name;
    entry.isDirectory = facts.isDirectory;
    entry.isLink = facts.isLink;
    entry.length = facts.length;
    entry.lastWrite = CTime::FromFileTicks(facts.lastWrite);
    // The find data carries them with the name: they are never looked up apart.
    entry.detailsFailure = std::string_view();
}

}  // namespace

struct CFileFind::Impl {
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data;
    bool pending = false;  // data holds an entry not yet handed out
    std::string name;      // the name handed out last, in UTF-8
    DWORD error = 0;       // why the directory could not be opened or read to its end
    CReadAhead readAhead;
    bool walking = false;                 // the walk's root was opened
    std::unique_ptr<CFolderChunk> chunk;  // the directory being read, when read ahead
    size_t next = 0;                      // in chunk

    bool TakeReadAhead(const CString& directory);
};

CFileFind::CFileFind() : m_impl(new Impl) {}

CFileFind::~CFileFind() {
    Finish();
}

// The walk's first directory starts the read-ahead of a walk; any other takes what was read
// ahead of it, if that still describes it.
bool CFileFind::Impl::TakeReadAhead(const CString& directory) {
    if (!walking) {
        walking = true;
        readAhead.Begin(directory.View());
        return false;
    }
    chunk = readAhead.Take(directory.View());
    CFolderChunk::Stamps now;
    if (chunk && !(CFolderChunk::ReadStamps(ToSystemPath(directory), now) && chunk->Describes(now)))
        chunk.reset();
    next = 0;
    return chunk != nullptr;
}

bool CFileFind::Open(const CString& directory, bool, bool) {
    Close();
    m_impl->error = 0;
    if (m_impl->TakeReadAhead(directory))
        return true;
    const bool watch = m_impl->readAhead.Watching();
    const int64_t began = watch ? CReadAhead::Clock() : 0;
    // "*" matches every name; a deep directory's pattern takes the long form.
    const std::wstring pattern = ToSystemPath(directory + "*");
    m_impl->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &m_impl->data,
                                    FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    m_impl->pending = m_impl->find != INVALID_HANDLE_VALUE;
    m_impl->error = m_impl->pending ? 0 : GetLastError();
    if (watch)
        m_impl->readAhead.Watch(began);
    // The root of an empty drive has no entries at all, not even "." and "..".
    if (m_impl->error == ERROR_FILE_NOT_FOUND) {
        m_impl->error = 0;
        return true;
    }
    return m_impl->pending;
}

bool CFileFind::Next(CDirectoryEntry& entry) {
    if (m_impl->chunk) {
        if (m_impl->next >= m_impl->chunk->Count())
            return false;
        const CFolderChunk::Entry& read = m_impl->chunk->At(m_impl->next++);
        Deliver(read, m_impl->chunk->NameOf(read), entry);
        return true;
    }
    if (m_impl->find == INVALID_HANDLE_VALUE)
        return false;
    // The first entry came with FindFirstFileEx; the name handed out stays valid until this call.
    if (!m_impl->pending && !FindNextFileW(m_impl->find, &m_impl->data)) {
        const DWORD error = GetLastError();
        m_impl->error = error == ERROR_NO_MORE_FILES ? 0 : error;
        return false;
    }
    m_impl->pending = false;
    FromUtf16(m_impl->data.cFileName, m_impl->name);
    Deliver(CFolderChunk::FactsOf(m_impl->data), m_impl->name, entry);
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
    m_impl->chunk.reset();
}

void CFileFind::Finish() {
    Close();
    m_impl->readAhead.End();
    m_impl->walking = false;
}

void CFileFind::Plan(const CStringList& directories) {
    m_impl->readAhead.Plan(directories);
}

bool CFileFind::Planning() {
    return m_impl->readAhead.Active();
}
