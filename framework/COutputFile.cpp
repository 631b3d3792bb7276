#include "COutputFile.h"

#include <chrono>

#include "CFileSystem.h"

namespace {

// The part of the output's name kept in the replacement's name: enough to see whose it is.
const size_t kNameInReplacement = 100;
const std::string_view kReplacementTag = ".quorvel-tmp-";
const size_t kRandomLength = 6;

uint64_t Mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// At most limit bytes of name, not cutting a UTF-8 sequence in two.
std::string_view Shortened(std::string_view name, size_t limit) {
    if (name.size() <= limit)
        return name;
    while (limit > 0 && (static_cast<unsigned char>(name[limit]) & 0xC0) == 0x80) limit--;
    return name.substr(0, limit);
}

}  // namespace

bool COutputFile::Open(const CString& path, bool append) {
    Abandon();
    m_strPath = path;
    m_bWriteFailed = false;
    m_nWriteError = 0;
    m_strFailure.Empty();
    m_strLeftBehind.Empty();
    return append ? OpenAppend(path) : OpenNew(path);
}

bool COutputFile::Write(const char* data, size_t length) {
    // Cleared first, so that a failure's reason is its own.
    CFileSystem::ClearLastError();
    if (!m_bWriteFailed && !WriteBytes(data, length)) {
        m_bWriteFailed = true;
        m_nWriteError = CFileSystem::LastError();
    }
    return !m_bWriteFailed;
}

// A replacement is on disk before it takes the old file's place, so that even a power cut
// leaves one of the two whole.
bool COutputFile::Commit() {
    const Kind kind = m_kind;
    if (kind == kClosed)
        return !m_bWriteFailed;
    const bool replacing = kind == kReplacement;
    CFileSystem::ClearLastError();
    const bool done = !m_bWriteFailed && (!replacing || SyncFile()) && CloseFile() &&
                      (!replacing || MoveIntoPlace());
    if (!done) {
        const int error = m_bWriteFailed ? m_nWriteError : CFileSystem::LastError();
        if (error != 0)
            m_strFailure = CFileSystem::ErrorText(error);
        Undo(kind);
    }
    m_kind = kClosed;
    return done;
}

void COutputFile::Abandon() {
    Undo(m_kind);
    m_kind = kClosed;
}

void COutputFile::Undo(Kind kind) {
    switch (kind) {
        case kClosed:
            break;
        case kInPlace:
            CloseFile();
            break;
        case kCreated:
            CloseFile();
            CFileSystem::Remove(m_strPath);
            break;
        case kReplacement:
            CloseFile();
            CFileSystem::Remove(m_strReplacement);
            break;
        case kAppended:
            CutBack();
            CloseFile();
            break;
    }
}

bool COutputFile::IsReplacing() const {
    return m_kind == kReplacement;
}

std::string_view COutputFile::FileName() const {
    return m_strPath.View().substr(NameStart(m_strPath));
}

std::string_view COutputFile::ReplacementName() const {
    return m_strReplacement.View().substr(NameStart(m_strReplacement));
}

// ".NAME.quorvel-tmp-XXXXXX" beside the output. Where the platform limits the length of a
// path and the name would not fit, the name is left out.
CString COutputFile::ReplacementPath(unsigned attempt) const {
    const size_t nameStart = NameStart(m_strPath);
    CString path = m_strPath.Left(nameStart);
    CString name = CString(".") + Shortened(FileName(), kNameInReplacement);
    const size_t length = path.GetLength() + name.GetLength() + kReplacementTag.size();
    if (CFileSystem::kMaxPath != 0 && length + kRandomLength > CFileSystem::kMaxPath)
        name.Empty();
    path += name;
    path += kReplacementTag;
    const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t bits =
        Mix(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            Mix(reinterpret_cast<uintptr_t>(this) + attempt));
    for (size_t i = 0; i < kRandomLength; i++, bits /= sizeof(kLetters) - 1)
        path += kLetters[bits % (sizeof(kLetters) - 1)];
    return path;
}
