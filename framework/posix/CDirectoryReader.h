#pragma once

#include <atomic>
#include <memory>
#include <string_view>

#include "CDescriptorBudget.h"
#include "CDirectoryChunk.h"
#include "CReadAheadHost.h"

// The system calls of reading a directory ahead of the walk: opened below the walk's root, or
// by its name in the directory it was guessed in, never through a symbolic link; its names read
// with getdents into a chunk, their facts looked up by whoever takes a batch of them. Whether a
// thread waited for the device comes from the scheduler: a disk's blocks are counted, a network
// file system's requests are not, but waiting for either puts the thread to sleep.
//
// Threads rather than io_uring: io_uring cannot read a directory, and the lookups it can do it
// hands to the kernel's own worker threads; measured on a cold tree, a walk passing each
// directory's lookups to it at once took longer and more processor time than one making the
// calls itself (docs/benchmark.md has the figures).
class CDirectoryReader : public CReadAheadHost {
public:
    // A directory that planned ones are opened below, or guesses in: a descriptor of the
    // budget's, given back when the last reader lets go of it.
    struct Directory : CReadAheadQueue::Origin {
        Directory(int descriptor, CDescriptorBudget& budget) : fd(descriptor), m_budget(budget) {}
        ~Directory() override;
        const int fd;
        // Which directory it is, when it was shared by a chunk: 0 for the root.
        dev_t dev = 0;
        ino_t ino = 0;

    private:
        CDescriptorBudget& m_budget;
    };
    // The walk's root for the read-ahead: a second descriptor of rootFd, when the budget has one.
    static std::shared_ptr<CReadAheadQueue::Origin> Root(int rootFd, CDescriptorBudget& budget);

    size_t DescriptorLimit() override;
    size_t PathLimit() override;
    char Separator() override { return '/'; }
    std::unique_ptr<Chunk> Read(const CReadAheadQueue::Origin& root,
                                const CReadAheadQueue::Origin* parent,
                                const CReadAheadQueue::Item& item, int64_t age,
                                CDescriptorBudget& budget) override;
    Sample Measure(bool times, CDescriptorBudget& budget) override;
    bool Waited(const Sample& before, const Sample& after) override;

private:
    int OpenBeneath(int rootFd, std::string_view path);

    std::atomic<bool> m_noOpenat2{false};  // the kernel has no openat2
};
