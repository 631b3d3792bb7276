#include "../CFileFind.h"
#include "../CFileSystem.h"

#include "CDirectoryChunk.h"
#include "CDirectoryReader.h"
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
// The directories the walk has planned are read ahead by CReadAhead, with its own share of the
// descriptors the process may open, the walk's levels having theirs. The walk takes what was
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
    bool known = false;  // dev and ino were taken: from what was read ahead, or given up
};

// The facts of the entries of a block the walk read itself, looked up by the read-ahead's
// threads as well. The set owns the block its names point into: a walk that the user cancels
// leaves it to the threads still looking up.
struct WalkLookups : CReadAheadHost::Lookups {
    int fd = -1;
    std::vector<char> buffer;
    std::vector<CEntryFacts> entries;
    bool wantLength = false, wantTime = false;

    size_t LookupCount() const override { return entries.size(); }
    void LookUp(size_t first, size_t last) override {
        for (size_t i = first; i < last; i++)
            CStatBatch::LookUp(fd, entries[i], wantLength, wantTime);
    }
};

bool IsSingleComponent(std::string_view rest) {
    return rest.size() > 1 && rest.back() == '/' && rest.find('/') == rest.size() - 1 &&
           rest != "./" && rest != "../";
}

}  // namespace

struct CFileFind::Impl {
    explicit Impl(CReadAhead::Settings settings)
        : readAhead(CReadAhead::Make(std::make_unique<CDirectoryReader>(), std::move(settings))) {}

    std::vector<Level> levels;
    CString path;       // the path of the deepest level, ending with "/"
    size_t budget = 8;  // levels that may hold a descriptor
    size_t held = 0;    // levels holding a descriptor: always a run at the top of the stack
    int readFd = -1;    // the directory being read, owned by the top level
    std::vector<char> buffer = std::vector<char>(kBufferSize);
    std::vector<CEntryFacts> batch;  // the entries of the buffer, with their facts
    size_t next = 0;
    CStatBatch lookups;
    std::shared_ptr<CReadAhead> readAhead;
    std::unique_ptr<CDirectoryChunk> chunk;  // the directory being read, when read ahead
    bool exhausted = false;
    int error = 0;  // why the directory could not be opened or read to its end
    // The next getdents reads the directory's first block: from watchedFrom, before the directory
    // was opened, to then, the walk watches whether it waited for the device.
    bool firstBlock = false;
    CReadAheadHost::Sample watchedFrom;
    bool wantLength = false, wantTime = false;
    int detailsError = 0;  // the last entry's lookup failure, and its text
    CString detailsText;

    void PopLevel();
    void GiveUpShallowest();
    void PopTo(const CString& directory);
    int OpenBelowTop(const CString& directory);
    int TakeReadAhead(const CString& directory, bool& cancelled);
    bool Refill();
    void LookUp();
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
        level.known = true;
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
// a directory that looks as it did then: as the threads confirmed it lately in the very directory
// that is the top level, or as the walk checks now. Returns that descriptor, or -1: then the
// walk opens the directory itself and checks the chunk against what it opened.
int CFileFind::Impl::TakeReadAhead(const CString& directory, bool& cancelled) {
    chunk.reset(
        static_cast<CDirectoryChunk*>(readAhead->Take(directory.View(), cancelled).release()));
    if (chunk && !chunk->Serves(wantLength, wantTime))
        chunk.reset();
    if (!chunk || !chunk->HoldsDescriptor())
        return -1;
    const int fd = chunk->TakeDescriptor();
    const Level& top = levels.back();
    std::string_view rest = directory.View().substr(top.length);
    if (IsSingleComponent(rest)) {
        const std::string name(rest.substr(0, rest.size() - 1));
        if (chunk->confirmed && top.known && chunk->OpenedIn(top.dev, top.ino) &&
            chunk->name == name)
            return fd;
        struct stat st;
        if (top.fd >= 0 && fstatat(top.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode) && chunk->Describes(st))
            return fd;
    }
    close(fd);
    return -1;
}

CFileFind::CFileFind(CReadAhead::Settings settings) : m_impl(new Impl(std::move(settings))) {}

CFileFind::~CFileFind() {
    Finish();
    m_impl->readAhead->Stop();
}

void CFileFind::Finish() {
    Close();
    while (!m_impl->levels.empty()) m_impl->PopLevel();
    m_impl->readAhead->End();
}

bool CFileFind::WantsPlans() {
    return m_impl->readAhead->Awake();
}

void CFileFind::Plan(const CStringList& directories) {
    m_impl->readAhead->Plan(directories, m_impl->wantLength, m_impl->wantTime);
}

bool CFileFind::Open(const CString& directory, bool wantLength, bool wantTime) {
    Close();
    Impl& d = *m_impl;
    const bool watch = d.readAhead->ChooseToWatch();
    const CReadAheadHost::Sample before =
        watch ? d.readAhead->WalkSample() : CReadAheadHost::Sample();
    d.error = 0;
    d.wantLength = wantLength;
    d.wantTime = wantTime;
    d.PopTo(directory);
    const bool isRoot = d.levels.empty();
    bool cancelled = false;
    int fd = isRoot ? -1 : d.TakeReadAhead(directory, cancelled);
    // The user cancelled while a thread still read it: the walk, about to stop, reads nothing.
    if (cancelled)
        return true;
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
    if (isRoot) {
        d.readAhead->SizeBudget();
        d.budget = d.readAhead->Budget().WalkShare();
    }
    if (d.held >= d.budget)
        d.GiveUpShallowest();
    Level level;
    level.length = directory.GetLength();
    level.fd = fd;
    // Read ahead, it is known which directory it is: the one its subdirectories were guessed in.
    if (d.chunk) {
        level.dev = d.chunk->dev;
        level.ino = d.chunk->ino;
        level.known = true;
    }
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
        d.readAhead->Begin(directory.View(), CDirectoryReader::Root(fd, d.readAhead->Budget()));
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
        readAhead->Watched(watchedFrom);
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
    LookUp();
    return true;
}

// While the read-ahead works, its threads share the lookups; resting, a second thread does.
void CFileFind::Impl::LookUp() {
    if (readAhead->Awake() && (wantLength || wantTime)) {
        auto shared = std::make_shared<WalkLookups>();
        shared->fd = readFd;
        shared->buffer.swap(buffer);
        shared->entries.swap(batch);
        shared->wantLength = wantLength;
        shared->wantTime = wantTime;
        bool cancelled = false;
        const bool done = readAhead->ShareLookups(shared, cancelled);
        if (cancelled) {
            // Threads may still look up the set: the walk, about to stop, leaves it to them.
            buffer.assign(kBufferSize, 0);
            exhausted = true;
            return;
        }
        shared->buffer.swap(buffer);
        shared->entries.swap(batch);
        if (done)
            return;
    }
    lookups.Fill(readFd, batch, wantLength, wantTime);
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
