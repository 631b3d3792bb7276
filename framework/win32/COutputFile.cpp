#include "../COutputFile.h"

#include <windows.h>

#include <string>

#include "../CConsole.h"
#include "SystemPath.h"
#include "Utf16.h"

namespace {

const char kEndOfFile = 0x1A;
const DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
const DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
const unsigned kReplacementAttempts = 100;
// What of the old file's attributes its replacement is made with. ReplaceFileW carries them
// over too, but the plain rename that stands in for it on some volumes does not.
const DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The length of text without an unfinished UTF-8 sequence at its end.
size_t CompleteLength(const std::string& text) {
    size_t start = text.size();
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80)
        start--;
    if (start == 0)
        return text.size();
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return text.size() - (start - 1) < needed ? start - 1 : text.size();
}

HANDLE OpenPath(const CString& path, DWORD access, DWORD share, DWORD disposition,
                DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return CreateFileW(ToSystemPath(path).c_str(), access, share, nullptr, disposition, flags,
                       nullptr);
}

// A file's identity: its volume and its index there.
struct FileId {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileId& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

bool IdOf(HANDLE file, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return false;
    id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// The entry itself, a link included, as a listing of its directory finds it.
bool IdOfPath(const CString& path, FileId& id) {
    HANDLE file = OpenPath(path, 0, kShareAll, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool known = IdOf(file, id);
    CloseHandle(file);
    return known;
}

HANDLE CreateNew(const CString& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    return OpenPath(path, GENERIC_WRITE, kShareReadWrite, CREATE_NEW, attributes);
}

// What the volume answers when it has no ReplaceFileW, or could not move the replacement in
// with it: the plain rename is tried then.
bool ReplaceUnsupported(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_UNABLE_TO_MOVE_REPLACEMENT || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2;
}

bool Rename(const CString& from, const CString& to, DWORD flags) {
    return MoveFileExW(ToSystemPath(from).c_str(), ToSystemPath(to).c_str(),
                       flags | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Exists(const CString& path) {
    return GetFileAttributesW(ToSystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() != ERROR_FILE_NOT_FOUND;
}

bool IsDisk(HANDLE file) {
    return GetFileType(file) == FILE_TYPE_DISK;
}

// The path the system reached file by, links followed, in the ordinary form.
std::wstring FinalPathOf(HANDLE file) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()), 0);
        if (length == 0)
            return std::wstring();
        const bool whole = length < path.size();
        path.resize(length);
        if (whole)
            return OrdinaryPath(path);
    }
}

// Where the file at path, open as file, really is: a symbolic link there is to stay a link, and
// the file at the end of its chain takes the listing. ReplaceFileW on the link itself would put
// a plain file in its place. Path itself when the system reaches it under that name (letters'
// case aside); a path it reaches otherwise (a short name, a mapped drive) comes back in its long
// form, which names the same file.
CString ReplacedPath(const CString& path, HANDLE file) {
    const std::wstring final = FinalPathOf(file);
    const std::wstring full = FullPath(ToUtf16(path.View()));
    if (final.empty() ||
        CompareStringOrdinal(final.c_str(), static_cast<int>(final.size()), full.c_str(),
                             static_cast<int>(full.size()), TRUE) == CSTR_EQUAL)
        return path;
    return FromUtf16(final);
}

}  // namespace

struct COutputFile::Impl {
    HANDLE file = INVALID_HANDLE_VALUE;
    bool owned = false;
    DWORD error = 0;
    FileId replaced;  // the file being replaced
    DWORD keptAttributes = 0;
    // Where the appended listing began, and what the old file was like before it.
    LARGE_INTEGER appendFrom = {};
    bool droppedEndOfFile = false;
    FILETIME lastWrite = {};

    // A console takes characters, not bytes: what goes there is written as text, and the start
    // of a character cut off at the end of one write waits for the next.
    bool console = false;
    std::string unfinished;

    void Adopt(HANDLE handle, bool own, bool isConsole = false) {
        file = handle;
        owned = own;
        error = 0;
        console = isConsole;
        unfinished.clear();
    }
    bool WriteToConsole(const char* data, size_t length);
};

bool COutputFile::Impl::WriteToConsole(const char* data, size_t length) {
    unfinished.append(data, length);
    const size_t complete = CompleteLength(unfinished);
    if (!CConsole::Write(CConsole::kOutput, std::string_view(unfinished).substr(0, complete))) {
        error = GetLastError();
        return false;
    }
    unfinished.erase(0, complete);
    return true;
}

COutputFile::COutputFile() : m_impl(new Impl) {}

COutputFile::~COutputFile() {
    Abandon();
}

// Something already there is replaced when it is a file the rename can take the place of (not
// read-only, not held open by a program that forbids it), and written as it is when it is a
// device or a pipe.
bool COutputFile::OpenNew(const CString& path) {
    HANDLE file = CreateNew(path);
    if (file != INVALID_HANDLE_VALUE) {
        m_impl->Adopt(file, true);
        m_kind = IsDisk(file) ? kCreated : kInPlace;
        return true;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
        return false;
    HANDLE probe = OpenPath(path, GENERIC_WRITE | DELETE, kShareAll, OPEN_EXISTING);
    if (probe != INVALID_HANDLE_VALUE) {
        const bool disk = IsDisk(probe);
        if (disk)
            m_strPath = ReplacedPath(path, probe);
        CloseHandle(probe);
        if (disk)
            return OpenReplacement(m_strPath);
    }
    file = OpenPath(path, GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    if (IsDisk(file)) {
        CloseHandle(file);
        return false;
    }
    m_impl->Adopt(file, true);
    m_kind = kInPlace;
    return true;
}

bool COutputFile::OpenReplacement(const CString& path) {
    const DWORD attributes = GetFileAttributesW(ToSystemPath(path).c_str());
    m_impl->keptAttributes =
        attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & kKeptAttributes;
    return IdOfPath(path, m_impl->replaced) && CreateReplacement();
}

bool COutputFile::CreateReplacement() {
    const DWORD attributes =
        m_impl->keptAttributes ? m_impl->keptAttributes : FILE_ATTRIBUTE_NORMAL;
    for (unsigned attempt = 0; attempt < kReplacementAttempts; attempt++) {
        CString path = ReplacementPath(attempt);
        HANDLE file = CreateNew(path, attributes);
        if (file != INVALID_HANDLE_VALUE) {
            m_strReplacement = path;
            m_impl->Adopt(file, true);
            m_kind = kReplacement;
            return true;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

bool COutputFile::OpenAppend(const CString& path) {
    HANDLE file = OpenPath(path, GENERIC_READ | GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND && OpenNew(path);
    Impl& d = *m_impl;
    if (!IsDisk(file)) {
        d.Adopt(file, true);
        m_kind = kInPlace;
        return true;
    }
    // Without its old length the file could not be cut back to it.
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &d.lastWrite)) {
        CloseHandle(file);
        return false;
    }
    d.Adopt(file, true);
    m_kind = kAppended;
    d.appendFrom = size;
    d.droppedEndOfFile = false;
    // Text files of old used 0x1A as their end; appending goes where the text really ends.
    LARGE_INTEGER last = {};
    last.QuadPart = size.QuadPart - 1;
    char c = 0;
    DWORD read = 0;
    if (size.QuadPart > 0 && SetFilePointerEx(file, last, nullptr, FILE_BEGIN) &&
        ReadFile(file, &c, 1, &read, nullptr) && read == 1 && c == kEndOfFile &&
        SetFilePointerEx(file, last, nullptr, FILE_BEGIN) && SetEndOfFile(file)) {
        d.appendFrom = last;
        d.droppedEndOfFile = true;
    }
    LARGE_INTEGER zero = {};
    SetFilePointerEx(file, zero, nullptr, FILE_END);
    return true;
}

// Back to the old length, the dropped end-of-file byte and the old last-write time. After a
// failed close the file is opened once more for it.
void COutputFile::CutBack() {
    Impl& d = *m_impl;
    HANDLE file = d.file;
    if (file == INVALID_HANDLE_VALUE)
        file = OpenPath(m_strPath, GENERIC_WRITE, kShareReadWrite, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    if (SetFilePointerEx(file, d.appendFrom, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
        d.droppedEndOfFile)
        WriteFile(file, &kEndOfFile, 1, &written, nullptr);
    SetFileTime(file, nullptr, nullptr, &d.lastWrite);
    if (file != d.file)
        CloseHandle(file);
}

void COutputFile::OpenStandardOutput() {
    Abandon();
    m_strPath.Empty();
    m_bWriteFailed = false;
    m_impl->Adopt(GetStdHandle(STD_OUTPUT_HANDLE), false, CConsole::IsTerminal(CConsole::kOutput));
    m_kind = kInPlace;
}

bool COutputFile::IsOpen() const {
    return m_impl->file != INVALID_HANDLE_VALUE && m_impl->file != nullptr;
}

bool COutputFile::WriteBytes(const char* data, size_t length) {
    if (m_impl->console)
        return m_impl->WriteToConsole(data, length);
    while (length > 0) {
        DWORD chunk = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        DWORD written = 0;
        if (!WriteFile(m_impl->file, data, chunk, &written, nullptr) || written == 0) {
            m_impl->error = GetLastError();
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool COutputFile::ReaderGone() const {
    return m_impl->error == ERROR_BROKEN_PIPE || m_impl->error == ERROR_NO_DATA;
}

bool COutputFile::SyncFile() {
    return FlushFileBuffers(m_impl->file) != 0;
}

bool COutputFile::CloseFile() {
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

// The old file waits under a backup name beside it until the replacement is in its place:
// ReplaceFileW without one would, failing to move the replacement in, leave nothing under the
// output's name. Whatever fails, the old file is put back from there, if it went there.
bool COutputFile::MoveIntoPlace() {
    CString backup;
    for (unsigned attempt = kReplacementAttempts; attempt < 2 * kReplacementAttempts; attempt++) {
        backup = ReplacementPath(attempt);
        if (!Exists(backup))
            break;
    }
    bool moved = ReplaceKeepingAttributes(backup);
    if (!moved && ReplaceUnsupported(GetLastError()))
        moved = Rename(m_strReplacement, m_strPath, MOVEFILE_REPLACE_EXISTING);
    if (moved) {
        DeleteFileW(ToSystemPath(backup).c_str());
        return true;
    }
    // The reason told is the replacing's, not that of the clean-up after it.
    const DWORD error = GetLastError();
    if (Exists(backup) && !Rename(backup, m_strPath, 0))
        m_strLeftBehind = backup;
    SetLastError(error);
    return false;
}

bool COutputFile::ReplaceKeepingAttributes(const CString& backup) {
    return ReplaceFileW(ToSystemPath(m_strPath).c_str(), ToSystemPath(m_strReplacement).c_str(),
                        ToSystemPath(backup).c_str(), 0, nullptr, nullptr) != 0;
}

// "C:name" is name in the current directory of drive C.
size_t COutputFile::NameStart(const CString& path) {
    size_t start = path.GetLength();
    while (start > 0 && path.GetAt(start - 1) != '\\' && path.GetAt(start - 1) != '/' &&
           path.GetAt(start - 1) != ':')
        start--;
    return start;
}

bool COutputFile::IsReplacement(const CString& path) const {
    FileId entry, own;
    return m_kind == kReplacement && IdOfPath(path, entry) && IdOf(m_impl->file, own) &&
           entry == own;
}

bool COutputFile::IsReplaced(const CString& path) const {
    FileId entry;
    return m_kind == kReplacement && IdOfPath(path, entry) && entry == m_impl->replaced;
}

bool COutputFile::ReplacementState(uint64_t& length, CTime& lastWrite) const {
    BY_HANDLE_FILE_INFORMATION info;
    if (m_kind != kReplacement || !GetFileInformationByHandle(m_impl->file, &info))
        return false;
    length = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const FILETIME& t = info.ftLastWriteTime;
    lastWrite = CTime::FromFileTicks(
        static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime));
    return true;
}
