#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "CFolderChunk.h"
#include "CReadAheadHost.h"

// The system calls of reading a folder ahead of the walk: its stamps, then every entry with
// FindFirstFileEx as the walk reads it, by its path below the walk's root. Whether a thread
// waited for the device is told by the clock: a share answers a request in about a millisecond,
// a cached folder of a few hundred entries is read in far less.
class CFolderReader : public CReadAheadHost {
public:
    // The walk's root for the read-ahead: its path, ending in "\".
    struct Root : CReadAheadQueue::Origin {
        std::string path;
    };
    static std::shared_ptr<CReadAheadQueue::Origin> MakeRoot(std::string_view path);

    // A reading that took longer than this waited for the device.
    static const int64_t kWaitedAfter = 1000;  // microseconds

    size_t DescriptorLimit() override;
    size_t PathLimit() override;
    char Separator() override { return '\\'; }
    std::unique_ptr<Chunk> Read(const CReadAheadQueue::Origin& root,
                                const CReadAheadQueue::Origin* parent,
                                const CReadAheadQueue::Item& item, int64_t age,
                                CDescriptorBudget& budget) override;
    Sample Measure(bool times, CDescriptorBudget& budget) override;
    bool Waited(const Sample& before, const Sample& after) override;
};
