#include "../CFileFind.h"
#include "../CFileSystem.h"

#include "CDirectoryChunk.h"
#include "CReadAhead.h"
#include "CStatBatch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

// The walk goes depth first, so the directories it opens form a path from the listed one down.
// Each of them keeps its descriptor while its subdirectories are read, so that a child is opened
// relative to its parent and no path is ever resolved twice. Past a budget of descriptors the
// shallowest ones are given up and found again through ".." on the way back up, checked by
// device and inode, so a tree of any depth is read with a bounded number of descriptors.
//
// The directories the walk has planned are read ahead by CReadAhead. The walk takes what was
// read ahead only when the directory still looks as it did then: its name in the parent still
// leads to the directory read, with the same time stamps; then it also takes the reader's
// descriptor of it, rather than open it again. Otherwise, and for whatever was not read ahead,
// it opens and reads the directory as it always did, so the entries, their order and the
// failures are the same with or without the read-ahead.

namespace {

const size_t kBufferSize = 64 * 1024;
const int kOpenDirectory = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A directory on the way down. Its path is the first length bytes of the deepest one's path.
struct Level {
    size_t length = 0;
    int fd = -1;  // -1 once given up, or when it could not be found again
    dev_t dev = 0;
    ino_t ino = 0;
};

size_t DescriptorBudget() {
    struct rlimit limit;
    rlim_t soft = getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    if (soft == RLIM_INFINITY || soft > 4096)
        soft = 4096;
    return soft > 64 ? static_cast<size_t>(soft / 4) : 8;
}

bool IsSingleComponent(std::string_view rest) {
    return rest.size() > 1 && rest.back() == '/' && rest.find('/') == rest.size() - 1 &&
           rest != "./" && rest != "../";
}

}  // namespace

struct CFileFind::Impl {
    std::vector<Level> levels;
    CString path;  // the path of the deepest level, ending with "/"
    size_t budget = DescriptorBudget();
    size_t held = 0;  // levels holding a descriptor: always a run at the top of the stack
    int readFd = -1;  // the directory being read, owned by the top level
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    std::vector<CEntryFacts> batch;  // the entries of the buffer, with their facts
    size_t next = 0;
    CStatBatch lookups;
    CReadAhead readAhead;
    std::unique_ptr<CDirectoryChunk> chunk;  // the directory being read, when read ahead
    bool exhausted = false;
    int error = 0;  // why the directory could not be opened or read to its end
    // The next getdents reads the directory's first block: from watchedFrom, before the directory
    // was opened, to then, the walk watches whether it waited for the device.
    bool firstBlock = false;
    CReadAhead::Waits watchedFrom;
    bool wantLength = false, wantTime = false;
    int detailsError = 0;  // the last entry's lookup failure, and its text
    CString detailsText;

    void PopLevel();
    void GiveUpShallowest();
    void PopTo(const CString& directory);
    int OpenBelowTop(const CString& directory);
    int TakeReadAhead(const CString& directory);
    bool Refill();
};

// Closes the top level. When the level below it gave up its descriptor, it is found again
// through "..", provided it is still the same directory.
void CFileFind::Impl::PopLevel() {
    Level top = levels.back();
    levels.pop_back();
    if (top.fd < 0)
        return;
    held--;
    if (!levels.empty() && levels.back().fd < 0) {
        Level& parent = levels.back();
        int fd = openat(top.fd, "..", kOpenDirectory);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == parent.dev && st.st_ino == parent.ino) {
            parent.fd = fd;
            held++;
        } else if (fd >= 0) {
            close(fd);
        }
    }
    close(top.fd);
}

void CFileFind::Impl::GiveUpShallowest() {
    Level& level = levels[levels.size() - held];
    struct stat st;
    if (fstat(level.fd, &st) == 0) {
        level.dev = st.st_dev;
        level.ino = st.st_ino;
    }
    close(level.fd);
    level.fd = -1;
    held--;
}

// Pops the levels the walk has finished with: every one that is not an ancestor of directory.
void CFileFind::Impl::PopTo(const CString& directory) {
    while (!levels.empty() &&
           !CReadAheadQueue::IsBelow(directory.View(), path.View().substr(0, levels.back().length)))
        PopLevel();
}

int CFileFind::Impl::OpenBelowTop(const CString& directory) {
    if (!levels.empty() && levels.back().fd >= 0) {
        std::string_view rest = directory.View().substr(levels.back().length);
        if (IsSingleComponent(rest)) {
            std::string name(rest.substr(0, rest.size() - 1));
            return openat(levels.back().fd, name.c_str(), kOpenDirectory);
        }
    }
    // The listed directory itself, or a level that was lost: by its full path. The listed
    // directory may be a link the user chose, so it is followed.
    return open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Takes what was read ahead of directory, if it serves this reading, and the reader's
// descriptor of the directory when its name in the top level still leads to the directory read,
// a directory that looks as it did then. Returns that descriptor, or -1: then the walk opens
// the directory itself and checks the chunk against what it opened.
int CFileFind::Impl::TakeReadAhead(const CString& directory) {
    chunk = readAhead.Take(directory.View());
    if (chunk && !chunk->Serves(wantLength, wantTime))
        chunk.reset();
    if (!chunk || chunk->Descriptor() < 0)
        return -1;
    const int fd = chunk->TakeDescriptor();
    if (levels.back().fd >= 0) {
        std::string_view rest = directory.View().substr(levels.back().length);
        struct stat st;
        if (IsSingleComponent(rest) &&
            fstatat(levels.back().fd, std::string(rest.substr(0, rest.size() - 1)).c_str(), &st,
                    AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && chunk->Describes(st))
            return fd;
    }
    close(fd);
    return -1;
}

CFileFind::CFileFind() : m_impl(new Impl) {}

CFileFind::~CFileFind() {
    Finish();
}

void CFileFind::Finish() {
    Close();
    while (!m_impl->levels.empty()) m_impl->PopLevel();
    m_impl->readAhead.End();
}

bool CFileFind::Planning() {
    return m_impl->readAhead.Active();
}

void CFileFind::Plan(const CStringList& directories) {
    m_impl->readAhead.Plan(directories, m_impl->wantLength, m_impl->wantTime);
}

bool CFileFind::Open(const CString& directory, bool wantLength, bool wantTime) {
    Close();
    Impl& d = *m_impl;
    const bool watch = d.readAhead.Watching();
    const CReadAhead::Waits before = watch ? CReadAhead::Waits::Now() : CReadAhead::Waits();
    d.error = 0;
    d.wantLength = wantLength;
    d.wantTime = wantTime;
    d.PopTo(directory);
    const bool isRoot = d.levels.empty();
    int fd = isRoot ? -1 : d.TakeReadAhead(directory);
    const bool checked = fd >= 0;
    if (fd < 0)
        fd = d.OpenBelowTop(directory);
    if (fd < 0) {
        d.error = errno;
        d.chunk.reset();
        return false;
    }
    // What was read ahead is used only where the directory opened still looks as it did then.
    struct stat st;
    if (d.chunk && !checked && !(fstat(fd, &st) == 0 && d.chunk->Describes(st)))
        d.chunk.reset();
    if (isRoot)
        d.budget = DescriptorBudget();
    if (d.held >= d.budget)
        d.GiveUpShallowest();
    Level level;
    level.length = directory.GetLength();
    level.fd = fd;
    d.levels.push_back(level);
    d.path.Assign(directory.View());
    d.held++;
    d.readFd = fd;
    d.batch.clear();
    d.next = 0;
    d.exhausted = false;
    // The listed directory starts the read-ahead of a walk. The threads may keep as many
    // directories open as the walk.
    if (isRoot)
        d.readAhead.Begin(fcntl(fd, F_DUPFD_CLOEXEC, 0), directory.View(), d.budget);
    d.firstBlock = !d.chunk && watch;
    d.watchedFrom = before;
    return true;
}

// Reads the next block of entries and looks up what the walk asked for, all at once.
bool CFileFind::Impl::Refill() {
    batch.clear();
    next = 0;
    if (exhausted)
        return false;
    ssize_t n = getdents64(readFd, buffer.data(), buffer.size());
    if (firstBlock)
        readAhead.Watch(watchedFrom);
    firstBlock = false;
    // A directory that fails half way (an I/O error on a damaged disc) ends there, and says so.
    if (n <= 0) {
        if (n < 0)
            error = errno;
        exhausted = true;
        return false;
    }
    for (ssize_t pos = 0; pos < n;) {
        const struct dirent64* record = reinterpret_cast<const dirent64*>(buffer.data() + pos);
        pos += record->d_reclen;
        CEntryFacts facts;
        facts.name = record->d_name;
        facts.type = record->d_type;
        batch.push_back(facts);
    }
    // While the read-ahead works, its threads share the lookups; resting, a second thread does.
    if (!readAhead.LookUp(readFd, batch, wantLength, wantTime))
        lookups.Fill(readFd, batch, wantLength, wantTime);
    return true;
}

bool CFileFind::Next(CDirectoryEntry& entry) {
    Impl& d = *m_impl;
    if (d.readFd < 0)
        return false;
    const CEntryFacts* facts = nullptr;
    if (d.chunk) {
        if (d.next >= d.chunk->entries.size())
            return false;
        facts = &d.chunk->entries[d.next++];
    } else {
        while (d.next >= d.batch.size())
            if (!d.Refill())
                return false;
        facts = &d.batch[d.next++];
    }
    entry.name = std::string_view(facts->name);
    entry.isDirectory = facts->isDirectory;
    entry.isLink = facts->isLink;
    entry.length = facts->length;
    entry.lastWrite = CTime(facts->lastWrite);
    entry.detailsFailure = std::string_view();
    if (facts->error != 0) {
        // Most often every entry of a directory fails alike: the text is made once.
        if (facts->error != d.detailsError) {
            d.detailsError = facts->error;
            d.detailsText = CFileSystem::ErrorText(facts->error);
        }
        entry.detailsFailure = d.detailsText.View();
    }
    return true;
}

CString CFileFind::Failure() {
    return m_impl->error ? CFileSystem::ErrorText(m_impl->error) : CString();
}

void CFileFind::Close() {
    m_impl->readFd = -1;
    m_impl->chunk.reset();
}
