#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "CDescriptorBudget.h"
#include "CReadAheadQueue.h"

// What reading ahead needs of its host, and only that: reading one folder into a chunk, and
// measuring how long the calling thread waited. Every rule (which folder, on how many threads,
// when to rest) is CReadAhead's, the same on every host.
class CReadAheadHost {
public:
    // Entries whose facts are looked up one at a time, in batches that any thread may take.
    struct Lookups {
        virtual ~Lookups() = default;
        virtual size_t LookupCount() const = 0;
        // Looks up entries first to last; batches of one set never overlap.
        virtual void LookUp(size_t first, size_t last) = 0;
    };
    // A folder read ahead, in the host's own form.
    struct Chunk : CReadAheadQueue::Chunk, Lookups {
        // Where one call gives every fact, as on Windows, nothing is left to look up.
        size_t LookupCount() const override { return 0; }
        void LookUp(size_t, size_t) override {}
        // The subfolders to guess below it, names valid while the chunk lives: asked as soon as
        // it is read, before any of its lookups.
        virtual void Subfolders(std::vector<std::string_view>& names) const = 0;
        // The descriptor of the folder it was read from, when it holds one (one of the
        // budget's): it may be handed to the walk, which then need not open the folder again.
        virtual bool HoldsDescriptor() const { return false; }
        // Closes it and gives it back to the budget.
        virtual void CloseDescriptor() {}
        // A second descriptor of its folder, taken from the budget already, for opening the
        // subfolders guessed below it; none when it cannot be had.
        virtual std::shared_ptr<CReadAheadQueue::Origin> ShareAsParent(CDescriptorBudget&) {
            return nullptr;
        }
        // Where each check of a folder waits for a server, the walk cannot afford to check the
        // folders it takes one after the other: the threads confirm those ahead of it at once,
        // where the host can tell on any thread whether a chunk is still true.
        virtual bool Confirmable() const { return false; }
        // Whether its name in openedIn still leads to the folder read, unchanged.
        virtual bool Confirm() { return false; }
        // The folder a guess was opened in, kept for Confirm where the host has one.
        std::shared_ptr<CReadAheadQueue::Origin> openedIn;
        // Confirmed after the walk had taken this many folders, SIZE_MAX when it was not.
        size_t confirmedAt = SIZE_MAX;
        // Set when the walk takes it: confirmed recently enough that the walk need not check
        // it again, provided its own parent is the folder openedIn stands for.
        bool confirmed = false;
    };
    // How long the calling thread has been, run and waited, in microseconds, and a count of
    // waits that the system keeps where it keeps one.
    struct Sample {
        int64_t moment = 0;  // by a steady clock
        int64_t run = 0;     // on a processor
        int64_t queued = 0;  // waiting for a processor while it could have run
        int64_t waits = 0;   // blocks read and voluntary switches, where counted
    };

    virtual ~CReadAheadHost() = default;
    // How many descriptors (or handles) the process may have open.
    virtual size_t DescriptorLimit() = 0;
    // Paths below the root as long as this are left to the walk.
    virtual size_t PathLimit() = 0;
    virtual char Separator() = 0;
    // Reads the planned folder item below root, or, for a guess, by its name in parent; the
    // reading counts as begun later by age seconds. The descriptor it opens was taken from
    // the budget already: the chunk holds it, or it was closed and given back. None when the
    // folder cannot be read in full or is too large to be kept ahead: the walk reads it itself.
    virtual std::unique_ptr<Chunk> Read(const CReadAheadQueue::Origin& root,
                                        const CReadAheadQueue::Origin* parent,
                                        const CReadAheadQueue::Item& item, int64_t age,
                                        CDescriptorBudget& budget) = 0;
    // The calling thread's account: with times, all of it, else only what tells whether it
    // waited (cheaper). Times may take a descriptor from the budget for a moment.
    virtual Sample Measure(bool times, CDescriptorBudget& budget) = 0;
    // Whether the calling thread waited for a device between two samples.
    virtual bool Waited(const Sample& before, const Sample& after) = 0;
};
