// A slow file system: passes a directory through, read-only, and answers every request the kernel
// waits for only after a set latency, as a file server on a network answers. The benchmark
// mounts it over a tree to see how a lister fares where every request costs a round trip.
//
//   slowfs [--latency TIME] [--cache TIME] [--threads N] [--trace FILE] SOURCE MOUNTPOINT
//
// The latency is "1ms" (the default: a share on a LAN), "0.2ms", "200us" or "0"; --cache is how
// long the kernel may keep attributes and entries, "1s" by default. It runs in the
// foreground until the mount point is unmounted (fusermount3 -u MOUNTPOINT) or it gets SIGINT or
// SIGTERM, and then unmounts itself. --trace writes every delayed request to FILE at the end, one
// line each: what it was, when it was taken up and when it was answered (monotonic clock, in
// microseconds) and the thread that asked, to see how many requests a program kept out at once
// and which of its threads waited one request at a time.
//
// What the kernel may keep, and why (the settings below, sent with every reply):
// - attr_timeout and entry_timeout 1 s (--cache): the Linux SMB client keeps attributes for 1 s by
// default
//   (actimeo=1), NFS clients for 3 s and more. A lookup then answers the stat that follows it
//   and the open of a directory just looked up, as on a share; a second stat of the same entry
//   within a run costs nothing. Nothing outlives a run: the benchmark lets the caches run out
//   between commands (it waits a little longer than this before each one), so every run pays
//   all its round trips, as the first listing of a share does.
// - negative_timeout 0: a name that is not there is asked for again (listers ask for none).
// - readdirplus off: reading a directory gives names and types, not attributes, so every entry
//   costs a lookup of its own. Shares can do better for a plain "ls -l" (NFS's READDIRPLUS,
//   which the Linux client turns on only when it sees programs stat what they listed; SMB's
//   directory queries), but a lister must not count on it: this is the case where requests in
//   flight together are all that helps, the one reading ahead is for.
// - no kernel_cache, keep_cache or cache_readdir: file data and directory contents are asked
//   for again at every open, as a share asks whether they changed.
//
// Requests are served on many threads (up to --threads, default 256, all kept when idle), each
// kernel request on a thread of its own, so that requests in flight together wait together, as
// they do on a server. FORGET is a message without an answer and is not delayed.

#define FUSE_USE_VERSION 312

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const double kNegativeTimeout = 0.0;

// A file or directory the kernel knows, held by a descriptor opened with O_PATH.
struct Inode {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t lookups = 0;
};

// An open directory.
struct Directory {
    DIR* stream = nullptr;
    off_t offset = 0;
    struct dirent* pending = nullptr;  // read but not yet handed out: the reply was full
};

class SlowFs {
public:
    SlowFs(int rootFd, long latencyNs, double cacheSeconds)
        : m_latencyNs(latencyNs), m_cacheSeconds(cacheSeconds) {
        m_root.fd = rootFd;
    }

    static SlowFs& Of(fuse_req_t req) { return *static_cast<SlowFs*>(fuse_req_userdata(req)); }

    // Every answer waits for the latency, measured from when the request was taken up.
    void Delay(fuse_req_t req, const char* what, fuse_ino_t ino = 0) {
        const long began = m_tracing ? Now() : 0;
        if (m_latencyNs > 0) {
            timespec wait{m_latencyNs / 1000000000, m_latencyNs % 1000000000};
            while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
            }
        }
        if (m_tracing) {
            std::lock_guard<std::mutex> lock(m_traceMutex);
            m_trace.push_back({what, began, Now(), fuse_req_ctx(req)->pid, ino});
        }
    }

    // With a trace, every delayed request is kept (what, when it began and ended, which thread
    // asked and about which inode) and written at the end, to see how many requests a program
    // had out at once and whether it asked twice about one directory.
    void Trace() { m_tracing = true; }
    void WriteTrace(FILE* file) const {
        for (const Traced& t : m_trace)
            fprintf(file, "%s %ld %ld %d %lu\n", t.what, t.began, t.ended,
                    static_cast<int>(t.thread), static_cast<unsigned long>(t.ino));
    }

    // How long the kernel may keep the attributes and entries it is sent.
    double Cache() const { return m_cacheSeconds; }

    Inode& Get(fuse_ino_t ino) {
        return ino == FUSE_ROOT_ID ? m_root : *reinterpret_cast<Inode*>(ino);
    }

    // The inode of a name just found; one more lookup the kernel will forget.
    int Remember(int parentFd, const char* name, const struct stat& st, fuse_ino_t& ino);
    void Forget(fuse_ino_t ino, uint64_t count);

private:
    struct Traced {
        const char* what;
        long began, ended;  // microseconds
        pid_t thread;       // that made the request
        fuse_ino_t ino;     // the inode asked about (the directory, for a lookup), 0 when none
    };
    static long Now() {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        return now.tv_sec * 1000000L + now.tv_nsec / 1000;
    }

    long m_latencyNs;
    double m_cacheSeconds;
    bool m_tracing = false;
    std::mutex m_traceMutex;
    std::vector<Traced> m_trace;
    Inode m_root;
    std::mutex m_mutex;
    std::map<std::pair<dev_t, ino_t>, Inode*> m_inodes;
};

int SlowFs::Remember(int parentFd, const char* name, const struct stat& st, fuse_ino_t& ino) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = m_inodes.find({st.st_dev, st.st_ino});
        if (found != m_inodes.end()) {
            found->second->lookups++;
            ino = reinterpret_cast<fuse_ino_t>(found->second);
            return 0;
        }
    }
    int fd = openat(parentFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    std::lock_guard<std::mutex> lock(m_mutex);
    Inode*& slot = m_inodes[{st.st_dev, st.st_ino}];
    if (slot) {  // another thread found it meanwhile
        close(fd);
    } else {
        slot = new Inode;
        slot->fd = fd;
        slot->dev = st.st_dev;
        slot->ino = st.st_ino;
    }
    slot->lookups++;
    ino = reinterpret_cast<fuse_ino_t>(slot);
    return 0;
}

void SlowFs::Forget(fuse_ino_t ino, uint64_t count) {
    if (ino == FUSE_ROOT_ID)
        return;
    Inode* inode = reinterpret_cast<Inode*>(ino);
    std::lock_guard<std::mutex> lock(m_mutex);
    inode->lookups -= std::min(count, inode->lookups);
    if (inode->lookups == 0) {
        m_inodes.erase({inode->dev, inode->ino});
        close(inode->fd);
        delete inode;
    }
}

// Answers a request with an error; void, so that a handler can end with it.
void Fail(fuse_req_t req, int error) {
    fuse_reply_err(req, error);
}

void Init(void*, struct fuse_conn_info* conn) {
    if (conn->capable & FUSE_CAP_PARALLEL_DIROPS)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    conn->want &= ~(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO | FUSE_CAP_WRITEBACK_CACHE);
    // Releases go out in the background; let many be out at once.
    conn->max_background = 256;
    conn->congestion_threshold = 192;
}

void Lookup(fuse_req_t req, fuse_ino_t parent, const char* name) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "LOOKUP", parent);
    int parentFd = fs.Get(parent).fd;
    fuse_entry_param entry;
    std::memset(&entry, 0, sizeof entry);
    entry.attr_timeout = fs.Cache();
    entry.entry_timeout = fs.Cache();
    int error = fstatat(parentFd, name, &entry.attr, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
    if (!error)
        error = fs.Remember(parentFd, name, entry.attr, entry.ino);
    if (error == ENOENT && kNegativeTimeout > 0) {
        entry.ino = 0;
        entry.entry_timeout = kNegativeTimeout;
        error = 0;
    }
    if (error)
        fuse_reply_err(req, error);
    else
        fuse_reply_entry(req, &entry);
}

void Forget(fuse_req_t req, fuse_ino_t ino, uint64_t count) {
    SlowFs::Of(req).Forget(ino, count);
    fuse_reply_none(req);
}

void ForgetMulti(fuse_req_t req, size_t count, struct fuse_forget_data* forgets) {
    for (size_t i = 0; i < count; i++) SlowFs::Of(req).Forget(forgets[i].ino, forgets[i].nlookup);
    fuse_reply_none(req);
}

void GetAttr(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info*) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "GETATTR", ino);
    struct stat st;
    if (fstatat(fs.Get(ino).fd, "", &st, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0)
        fuse_reply_err(req, errno);
    else
        fuse_reply_attr(req, &st, fs.Cache());
}

void ReadLink(fuse_req_t req, fuse_ino_t ino) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "READLINK");
    char target[PATH_MAX + 1];
    ssize_t n = readlinkat(fs.Get(ino).fd, "", target, PATH_MAX);
    if (n < 0)
        return Fail(req, errno);
    target[n] = 0;
    fuse_reply_readlink(req, target);
}

void OpenDir(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "OPENDIR", ino);
    int fd = openat(fs.Get(ino).fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Fail(req, errno);
    auto directory = std::make_unique<Directory>();
    directory->stream = fdopendir(fd);
    if (!directory->stream) {
        int error = errno;
        close(fd);
        return Fail(req, error);
    }
    fi->fh = reinterpret_cast<uint64_t>(directory.release());
    fi->cache_readdir = 0;
    fi->keep_cache = 0;
    if (fuse_reply_open(req, fi) != 0) {  // the opener was interrupted
        Directory* opened = reinterpret_cast<Directory*>(fi->fh);
        closedir(opened->stream);
        delete opened;
    }
}

void ReadDir(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, struct fuse_file_info* fi) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "READDIR");
    Directory& directory = *reinterpret_cast<Directory*>(fi->fh);
    if (offset != directory.offset) {
        seekdir(directory.stream, offset);
        directory.pending = nullptr;
        directory.offset = offset;
    }
    std::vector<char> buffer(size);
    size_t used = 0;
    for (;;) {
        if (!directory.pending) {
            errno = 0;
            directory.pending = readdir(directory.stream);
            if (!directory.pending) {
                if (errno && used == 0)
                    return Fail(req, errno);
                break;
            }
        }
        struct stat st;
        std::memset(&st, 0, sizeof st);
        st.st_ino = directory.pending->d_ino;
        st.st_mode = static_cast<mode_t>(directory.pending->d_type) << 12;
        off_t next = directory.pending->d_off;
        size_t n = fuse_add_direntry(req, buffer.data() + used, size - used,
                                     directory.pending->d_name, &st, next);
        if (n > size - used)
            break;  // the next reply starts with it
        used += n;
        directory.pending = nullptr;
        directory.offset = next;
    }
    fuse_reply_buf(req, buffer.data(), used);
}

void ReleaseDir(fuse_req_t req, fuse_ino_t, struct fuse_file_info* fi) {
    SlowFs::Of(req).Delay(req, "RELEASEDIR");
    Directory* directory = reinterpret_cast<Directory*>(fi->fh);
    closedir(directory->stream);
    delete directory;
    fuse_reply_err(req, 0);
}

void Open(fuse_req_t req, fuse_ino_t ino, struct fuse_file_info* fi) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "OPEN");
    if ((fi->flags & O_ACCMODE) != O_RDONLY)
        return Fail(req, EROFS);
    // An O_PATH descriptor cannot be read; it is opened again through /proc.
    std::string path = "/proc/self/fd/" + std::to_string(fs.Get(ino).fd);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(req, errno);
    fi->fh = static_cast<uint64_t>(fd);
    fi->keep_cache = 0;
    if (fuse_reply_open(req, fi) != 0)
        close(fd);
}

void Read(fuse_req_t req, fuse_ino_t, size_t size, off_t offset, struct fuse_file_info* fi) {
    SlowFs::Of(req).Delay(req, "READ");
    std::vector<char> buffer(size);
    ssize_t n = pread(static_cast<int>(fi->fh), buffer.data(), size, offset);
    if (n < 0)
        return Fail(req, errno);
    fuse_reply_buf(req, buffer.data(), static_cast<size_t>(n));
}

void Release(fuse_req_t req, fuse_ino_t, struct fuse_file_info* fi) {
    SlowFs::Of(req).Delay(req, "RELEASE");
    close(static_cast<int>(fi->fh));
    fuse_reply_err(req, 0);
}

void StatFs(fuse_req_t req, fuse_ino_t ino) {
    SlowFs& fs = SlowFs::Of(req);
    fs.Delay(req, "STATFS");
    struct statvfs st;
    if (fstatvfs(fs.Get(ino).fd, &st) != 0)
        return Fail(req, errno);
    fuse_reply_statfs(req, &st);
}

// "1s", "1ms", "0.2ms", "200us", "0" in nanoseconds; -1 when it is none of these or more than
// a few hours.
long ParseTime(std::string_view text) {
    if (text == "0")
        return 0;
    double scale = 0;
    size_t unit = 2;
    if (text.ends_with("ms")) {
        scale = 1e6;
    } else if (text.ends_with("us")) {
        scale = 1e3;
    } else if (text.ends_with("s")) {
        scale = 1e9;
        unit = 1;
    } else {
        return -1;
    }
    std::string number(text.substr(0, text.size() - unit));
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    if (number.empty() || *end != 0 || !(value >= 0) || value * scale > 1e13)
        return -1;
    return static_cast<long>(value * scale + 0.5);
}

void RaiseDescriptorLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int Usage() {
    fprintf(stderr,
            "usage: slowfs [--latency TIME] [--cache TIME] [--threads N] [--trace FILE] SOURCE "
            "MOUNTPOINT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    long latencyNs = 1000000, cacheNs = 1000000000;
    unsigned threads = 256;
    const char* trace = nullptr;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; i++) {
        std::string_view arg = argv[i];
        if (arg == "--latency" && i + 1 < argc) {
            latencyNs = ParseTime(argv[++i]);
            if (latencyNs < 0)
                return Usage();
        } else if (arg == "--cache" && i + 1 < argc) {
            cacheNs = ParseTime(argv[++i]);
            if (cacheNs < 0)
                return Usage();
        } else if (arg == "--threads" && i + 1 < argc) {
            threads = static_cast<unsigned>(std::atoi(argv[++i]));
            if (threads < 1)
                return Usage();
        } else if (arg == "--trace" && i + 1 < argc) {
            trace = argv[++i];
        } else if (arg.starts_with("-")) {
            return Usage();
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.size() != 2)
        return Usage();
    RaiseDescriptorLimit();
    // Sleeps end when asked, not up to 50 us later: at 0.2 ms that would be a quarter more. The
    // threads that serve requests inherit this from the main thread.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    int rootFd = open(paths[0], O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) {
        perror(paths[0]);
        return 2;
    }
    SlowFs fs(rootFd, latencyNs, static_cast<double>(cacheNs) / 1e9);
    if (trace)
        fs.Trace();

    struct fuse_lowlevel_ops ops;
    std::memset(&ops, 0, sizeof ops);
    ops.init = Init;
    ops.lookup = Lookup;
    ops.forget = Forget;
    ops.forget_multi = ForgetMulti;
    ops.getattr = GetAttr;
    ops.readlink = ReadLink;
    ops.opendir = OpenDir;
    ops.readdir = ReadDir;
    ops.releasedir = ReleaseDir;
    ops.open = Open;
    ops.read = Read;
    ops.release = Release;
    ops.statfs = StatFs;

    const char* fuseArgv[] = {argv[0], "-o", "ro,default_permissions,fsname=slowfs,subtype=slowfs"};
    struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(fuseArgv));
    struct fuse_session* session = fuse_session_new(&args, &ops, sizeof ops, &fs);
    if (!session)
        return 2;
    int status = 2;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, paths[1]) == 0) {
            struct fuse_loop_config* config = fuse_loop_cfg_create();
            fuse_loop_cfg_set_max_threads(config, threads);
            fuse_loop_cfg_set_idle_threads(config, threads);
            fuse_loop_cfg_set_clone_fd(config, 1);
            status = fuse_session_loop_mt(session, config) == 0 ? 0 : 1;
            fuse_loop_cfg_destroy(config);
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    if (trace) {
        FILE* file = fopen(trace, "w");
        if (!file)
            return 2;
        fs.WriteTrace(file);
        fclose(file);
    }
    return status;
}
