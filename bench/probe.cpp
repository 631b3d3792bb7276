// The fastest any lister can be on a file system: many threads read every directory and stat
// every entry, in no order, writing nothing. Where each request waits for a device or a server,
// this is what the file system can serve with that many requests out at once; the benchmark
// compares quorvel's listing with it.
//
//   probe [--threads N] DIRECTORY
//
// Work is a directory to open and read (opened with openat relative to its parent's
// descriptor, which stays open until the last of its subdirectories is opened) or a batch of
// entries of a read directory to stat (statx relative to the directory's descriptor, for type,
// length and last-write time, as a listing asks). Directories go before batches, so that the
// work spreads over all threads as early as it can. The default is 64 threads.
//
// The counts of directories and files go to standard error at the end.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

struct Dirent64 {
    uint64_t ino;
    int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

const unsigned char kTypeUnknown = 0;
const unsigned char kTypeDirectory = 4;
const size_t kReadChunk = 32 * 1024;
// Entries one thread stats in a row: few enough that a large directory spreads over threads.
const size_t kBatch = 8;

// An open directory, closed when the last work that needs it is done.
struct OpenDirectory {
    int fd = -1;
    ~OpenDirectory() {
        if (fd >= 0)
            close(fd);
    }
};

struct Work {
    std::shared_ptr<OpenDirectory> parent;
    std::vector<std::string> names;  // a directory to read: its one name; a batch: the entries
    bool read = false;               // read the directory, rather than stat the entries
};

class Probe {
public:
    explicit Probe(int rootFd) {
        auto root = std::make_shared<OpenDirectory>();
        root->fd = rootFd;
        Read(root);
    }

    void Run(size_t threads) {
        std::vector<std::thread> workers;
        for (size_t i = 0; i < threads; i++) workers.emplace_back([this] { Serve(); });
        for (auto& worker : workers) worker.join();
    }

    void Report() const {
        fprintf(stderr, "probe: %llu directories, %llu files, %llu unreadable\n",
                static_cast<unsigned long long>(m_dirs.load()),
                static_cast<unsigned long long>(m_files.load()),
                static_cast<unsigned long long>(m_unreadable.load()));
    }

private:
    void Serve() {
        for (;;) {
            Work work;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_ready.wait(lock, [this] {
                    return !m_directories.empty() || !m_batches.empty() || m_busy == 0;
                });
                if (m_directories.empty() && m_batches.empty())
                    break;  // nothing queued, nobody busy: done
                std::deque<Work>& queue = m_directories.empty() ? m_batches : m_directories;
                work = std::move(queue.front());
                queue.pop_front();
                m_busy++;
            }
            Do(work);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy--;
            if (m_busy == 0 && m_directories.empty() && m_batches.empty())
                m_ready.notify_all();
        }
        m_ready.notify_all();
    }

    void Do(Work& work) {
        if (!work.read) {
            for (const std::string& name : work.names) Stat(work.parent->fd, name.c_str());
            return;
        }
        const char* name = work.names[0].c_str();
        Stat(work.parent->fd, name);
        auto directory = std::make_shared<OpenDirectory>();
        directory->fd =
            openat(work.parent->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        work.parent.reset();
        if (directory->fd < 0) {
            (errno == ENOTDIR ? m_files : m_unreadable)++;  // of a type the directory did not tell
            return;
        }
        m_dirs++;
        Read(directory);
    }

    void Stat(int fd, const char* name) {
        struct statx sx;
        if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                  STATX_TYPE | STATX_SIZE | STATX_MTIME, &sx) != 0)
            m_unreadable++;
    }

    // Reads a directory whole and queues its subdirectories and batches of its other entries.
    void Read(const std::shared_ptr<OpenDirectory>& directory) {
        std::vector<char> records;
        size_t used = 0;
        for (;;) {
            if (records.size() - used < kReadChunk)
                records.resize(2 * (used + kReadChunk));
            long n = syscall(SYS_getdents64, directory->fd, records.data() + used,
                             records.size() - used);
            if (n <= 0) {
                if (n < 0)
                    m_unreadable++;
                break;
            }
            used += static_cast<size_t>(n);
        }
        std::vector<Work> found;
        Work batch{directory, {}, false};
        for (size_t pos = 0; pos < used;) {
            const Dirent64* record = reinterpret_cast<const Dirent64*>(records.data() + pos);
            pos += record->reclen;
            std::string_view name = record->name;
            if (name == "." || name == "..")
                continue;
            if (record->type == kTypeDirectory || record->type == kTypeUnknown) {
                found.push_back({directory, {std::string(name)}, true});
                continue;
            }
            m_files++;
            batch.names.emplace_back(name);
            if (batch.names.size() == kBatch) {
                found.push_back(std::move(batch));
                batch = Work{directory, {}, false};
            }
        }
        if (!batch.names.empty())
            found.push_back(std::move(batch));
        std::lock_guard<std::mutex> lock(m_mutex);
        for (Work& work : found) {
            (work.read ? m_directories : m_batches).push_back(std::move(work));
            m_ready.notify_one();  // a thread for each piece of work, not all of them each time
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Work> m_directories, m_batches;
    size_t m_busy = 0;
    std::atomic<uint64_t> m_dirs{0}, m_files{0}, m_unreadable{0};
};

void RaiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    size_t threads = 64;
    const char* root = nullptr;
    bool valid = true;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--threads" && i + 1 < argc)
            valid = valid && (threads = std::strtoul(argv[++i], nullptr, 10)) > 0;
        else if (!root && !arg.starts_with("-"))
            root = argv[i];
        else
            valid = false;
    }
    if (!valid || !root) {
        fprintf(stderr, "usage: probe [--threads N] DIRECTORY\n");
        return 2;
    }
    RaiseDescriptorLimit();
    int fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        perror(root);
        return 2;
    }
    Probe probe(fd);
    probe.Run(threads);
    probe.Report();
    return 0;
}
