#include "CContentsSpool.h"

#include <algorithm>
#include <cstring>

// A block is a head (its numbers of files and subdirectories, which lists it holds), the lists
// one after another, the lengths of the names and the names. A block is found by the position of
// its first byte in the run of all bytes kept.

namespace {

// Which lists a block holds.
const uint64_t kSizes = 1, kDates = 2, kFileLinks = 4, kTotals = 8, kFailed = 16, kBlocks = 32,
               kChecksums = 64, kDetailsFailed = 128, kInArchive = 256;
// Names come back through a buffer of this size (or of one name, when that is longer).
const size_t kNamesChunk = 64 * 1024;

struct Head {
    uint64_t files, subdirs, holds;
};

}  // namespace

CContentsSpool::CContentsSpool(size_t memoryBytes) : m_nLimit(memoryBytes) {}

uint64_t CContentsSpool::Add(const CDirectoryContents& c) {
    const uint64_t block = m_nInFile + m_memory.size();
    Head head{c.fileNames.GetCount(), c.subdirNames.GetCount(), 0};
    head.holds = (c.fileSizes.empty() ? 0 : kSizes) |
                 (c.fileDates.empty() && c.subdirDates.empty() ? 0 : kDates) |
                 (c.fileIsLink.empty() ? 0 : kFileLinks) | (c.subdirTotals.empty() ? 0 : kTotals) |
                 (c.failure.IsEmpty() ? 0 : kFailed) | (c.subdirBlocks.empty() ? 0 : kBlocks) |
                 (c.fileChecksums.empty() ? 0 : kChecksums) |
                 (c.detailsFailures.IsEmpty() ? 0 : kDetailsFailed) |
                 (c.inArchive ? kInArchive : 0);
    Put(&head, sizeof head);
    PutList(c.fileSizes);
    PutList(c.fileDates);
    PutList(c.fileIsLink);
    PutList(c.fileChecksums);
    PutList(c.subdirDates);
    PutList(c.subdirIsLink);
    PutList(c.subdirTotals);
    PutList(c.subdirBlocks);
    PutNames(c.fileNames);
    PutNames(c.subdirNames);
    if (!c.failure.IsEmpty()) {
        CStringList failure;
        failure.AddTail(c.failure.View());
        PutNames(failure);
    }
    if (!c.detailsFailures.IsEmpty()) {
        const uint64_t counts[] = {c.fileFailures.size(), c.subdirFailures.size(),
                                   c.detailsFailures.GetCount()};
        Put(counts, sizeof counts);
        PutList(c.fileFailures);
        PutList(c.subdirFailures);
        PutNames(c.detailsFailures);
    }
    return block;
}

template <typename T>
void CContentsSpool::PutList(const std::vector<T>& list) {
    Put(list.data(), list.size() * sizeof(T));
}

void CContentsSpool::PutList(const std::vector<bool>& list) {
    char bytes[4096];
    for (size_t done = 0; done < list.size();) {
        const size_t n = std::min(sizeof bytes, list.size() - done);
        for (size_t i = 0; i < n; i++) bytes[i] = list[done + i] ? 1 : 0;
        Put(bytes, n);
        done += n;
    }
}

void CContentsSpool::PutNames(const CStringList& names) {
    for (size_t i = 0; i < names.GetCount(); i++) {
        const uint32_t length = static_cast<uint32_t>(names.GetAt(i).size());
        Put(&length, sizeof length);
    }
    for (size_t i = 0; i < names.GetCount(); i++) {
        const std::string_view name = names.GetAt(i);
        Put(name.data(), name.size());
    }
}

// Past the bound the bytes held go to the file, and a piece larger than the bound goes there
// directly. Without a scratch file everything simply stays in memory: the listing is still right.
void CContentsSpool::Put(const void* data, size_t length) {
    if (m_memory.size() + length > m_nLimit && Spill() && length > m_nLimit) {
        if (m_file.Append(data, length)) {
            m_nInFile += length;
            return;
        }
        m_nLimit = SIZE_MAX;
    }
    m_memory.append(static_cast<const char*>(data), length);
}

bool CContentsSpool::Spill() {
    if ((!m_file.IsOpen() && !m_file.Open()) || !m_file.Append(m_memory.data(), m_memory.size())) {
        m_nLimit = SIZE_MAX;
        return false;
    }
    m_nInFile += m_memory.size();
    m_memory.clear();
    return true;
}

bool CContentsSpool::Get(uint64_t at, void* data, size_t length) {
    char* out = static_cast<char*>(data);
    if (at < m_nInFile) {
        const size_t fromFile = static_cast<size_t>(std::min<uint64_t>(length, m_nInFile - at));
        if (!m_file.Read(at, out, fromFile))
            return false;
        at += fromFile;
        out += fromFile;
        length -= fromFile;
    }
    if (length == 0)
        return true;
    const uint64_t inMemory = at - m_nInFile;
    if (inMemory > m_memory.size() || length > m_memory.size() - inMemory)
        return false;
    std::memcpy(out, m_memory.data() + inMemory, length);
    return true;
}

// A count that could not fit in what is kept means the block is not what it should be.
template <typename T>
bool CContentsSpool::GetList(uint64_t& at, std::vector<T>& list, size_t count) {
    if (count > (m_nInFile + m_memory.size() - at) / sizeof(T))
        return false;
    list.resize(count);
    if (!Get(at, list.data(), count * sizeof(T)))
        return false;
    at += count * sizeof(T);
    return true;
}

bool CContentsSpool::GetList(uint64_t& at, std::vector<bool>& list, size_t count) {
    if (count > m_nInFile + m_memory.size() - at)
        return false;
    char bytes[4096];
    list.resize(count);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(sizeof bytes, count - done);
        if (!Get(at, bytes, n))
            return false;
        for (size_t i = 0; i < n; i++) list[done + i] = bytes[i] != 0;
        at += n;
        done += n;
    }
    return true;
}

// The names come back a chunk at a time, so that a directory of a million names needs no second
// copy of them on the way.
bool CContentsSpool::GetNames(uint64_t& at, CStringList& names, size_t count) {
    if (!GetList(at, m_lengths, count))
        return false;
    for (size_t i = 0; i < count;) {
        size_t bytes = m_lengths[i], n = 1;
        while (i + n < count && bytes + m_lengths[i + n] <= kNamesChunk)
            bytes += m_lengths[i + n++];
        m_buffer.resize(bytes);
        if (!Get(at, m_buffer.data(), bytes))
            return false;
        at += bytes;
        for (size_t used = 0; n > 0; n--, i++) {
            names.AddTail(std::string_view(m_buffer).substr(used, m_lengths[i]));
            used += m_lengths[i];
        }
    }
    return true;
}

bool CContentsSpool::Read(uint64_t block, CDirectoryContents& c) {
    Head head;
    if (block == kNoBlock || !Get(block, &head, sizeof head))
        return false;
    uint64_t at = block + sizeof head;
    const size_t files = head.files, subdirs = head.subdirs;
    const bool totals = head.holds & kTotals;
    c.inArchive = head.holds & kInArchive;
    if (!(GetList(at, c.fileSizes, head.holds & kSizes ? files : 0) &&
          GetList(at, c.fileDates, head.holds & kDates ? files : 0) &&
          GetList(at, c.fileIsLink, head.holds & kFileLinks ? files : 0) &&
          GetList(at, c.fileChecksums, head.holds & kChecksums ? files : 0) &&
          GetList(at, c.subdirDates, head.holds & kDates ? subdirs : 0) &&
          GetList(at, c.subdirIsLink, subdirs) &&
          GetList(at, c.subdirTotals, totals ? subdirs : 0) &&
          GetList(at, c.subdirBlocks, head.holds & kBlocks ? subdirs : 0) &&
          GetNames(at, c.fileNames, files) && GetNames(at, c.subdirNames, subdirs)))
        return false;
    if (head.holds & kFailed) {
        CStringList failure;
        if (!GetNames(at, failure, 1))
            return false;
        c.failure = CString(failure.GetAt(0));
    }
    if (head.holds & kDetailsFailed) {
        uint64_t counts[3];
        if (!Get(at, counts, sizeof counts) || counts[0] > files || counts[1] > subdirs)
            return false;
        at += sizeof counts;
        if (!GetList(at, c.fileFailures, counts[0]) || !GetList(at, c.subdirFailures, counts[1]) ||
            !GetNames(at, c.detailsFailures, counts[2]))
            return false;
    }
    return true;
}
