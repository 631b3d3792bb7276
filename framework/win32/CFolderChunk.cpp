#include "CFolderChunk.h"

#include <algorithm>

namespace {

const int64_t kTicksPerSecond = 10 * 1000 * 1000;
const int64_t kFine = kTicksPerSecond / 10;         // a generous clock tick
const int64_t kWholeSeconds = 2 * kTicksPerSecond;  // FAT's two seconds

}  // namespace

int64_t CFolderChunk::TicksOf(const FILETIME& time) {
    return (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Junctions and symbolic links are listed but never entered; other reparse points (cloud
// placeholders, deduplicated files) are ordinary folders.
CFolderChunk::Entry CFolderChunk::FactsOf(const WIN32_FIND_DATAW& data) {
    Entry entry;
    entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                   (data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT ||
                    data.dwReserved0 == IO_REPARSE_TAG_SYMLINK);
    entry.length = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entry.lastWrite = TicksOf(data.ftLastWriteTime);
    return entry;
}

bool CFolderChunk::ReadStamps(const std::wstring& path, Stamps& stamps) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return false;
    stamps.created = TicksOf(data.ftCreationTime);
    stamps.written = TicksOf(data.ftLastWriteTime);
    stamps.attributes = data.dwFileAttributes;
    return true;
}

// The system time lags the moment by up to a tick, which only makes a chunk trusted later.
int64_t CFolderChunk::Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return TicksOf(now);
}

bool CFolderChunk::StampsShowChangesAfter(int64_t created, int64_t written, int64_t moment) {
    const bool fractions = created % kTicksPerSecond != 0 || written % kTicksPerSecond != 0;
    return moment > std::max(created, written) + (fractions ? kFine : kWholeSeconds);
}

void CFolderChunk::Describe(const Stamps& folder, int64_t readBegan) {
    m_stamps = folder;
    m_trusted = StampsShowChangesAfter(folder.created, folder.written, readBegan);
}

void CFolderChunk::Add(std::string_view name, const Entry& facts) {
    Entry entry = facts;
    entry.name = m_names.size();
    entry.nameLength = name.size();
    m_names.append(name);
    m_entries.push_back(entry);
}

size_t CFolderChunk::Bytes() const {
    return sizeof(*this) + m_names.capacity() + m_entries.capacity() * sizeof(Entry);
}

// Junctions and links are never entered, so never guessed.
void CFolderChunk::Subfolders(std::vector<std::string_view>& names) const {
    names.clear();
    for (const Entry& entry : m_entries) {
        const std::string_view name = NameOf(entry);
        if (entry.isDirectory && !entry.isLink && name != "." && name != "..")
            names.push_back(name);
    }
}
