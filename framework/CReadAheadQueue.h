#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CStringList.h"

// The bookkeeping of reading directories ahead of a walk: the directories the walk has planned,
// in the order it will open them, with the guesses found below those read; which one a reader
// starts next; the chunks read and what they cost. It starts no thread, takes no lock and asks
// the system nothing: its owner calls it under one lock of its own and does the reading, so the
// same queue serves every host.
//
// The rules it keeps (Consistent checks them, and every change does in debug builds):
// - the queue is in the walk's order; a directory's guesses follow it, in the order they were
//   found, and are all at the front once the walk has taken that directory;
// - an item is queued (nobody reads it), being read, or ready (read, with its chunk or without
//   one when it could not be read); every item before the first queued one is being read or ready;
// - what is counted is what is in the queue: items being read or ready, the bytes of the ready
//   chunks, the guesses not planned yet;
// - an item dropped leaves the queue at once; a reader still reading it finds that out when it is
//   done, and its chunk is thrown away; the walk never waits for it;
// - a directory's guesses are queued once, the first time it is read.
class CReadAheadQueue {
public:
    // What a reader made of one directory, kept until the walk takes it.
    struct Chunk {
        virtual ~Chunk() = default;
        // What keeping it costs.
        virtual size_t Bytes() const = 0;
    };
    // Where a guess was found, kept for the one who reads it (a directory kept open, say).
    struct Origin {
        virtual ~Origin() = default;
    };
    struct Limits {
        size_t ahead = 1024;             // items being read or ready
        size_t bytes = 8 * 1024 * 1024;  // of the ready chunks
        size_t guessed = 2048;           // guesses not planned yet
        size_t queued = 4096;            // items of every kind
        size_t pathLength = SIZE_MAX;    // paths below the root this long are left to the walk
    };
    // A directory to read. What a reader uses does not change once it is queued.
    class Item {
    public:
        const std::string& Path() const { return m_path; }  // below the root, ending in "/"
        bool WantLength() const { return m_wantLength; }
        bool WantTime() const { return m_wantTime; }

    private:
        friend class CReadAheadQueue;
        enum State { kQueued, kReading, kReady };
        std::string m_path;
        bool m_wantLength = false, m_wantTime = false;
        std::shared_ptr<Origin> m_origin;  // of a guess, until a reader starts it
        State m_state = kQueued;
        bool m_guessed = false;        // found by a reader, not planned by the walk yet
        bool m_guessesQueued = false;  // its subdirectories were queued as guesses
        bool m_dropped = false;        // no longer in the queue
        std::unique_ptr<Chunk> m_chunk;
    };
    // What the owner learns when a reader is done.
    struct Finished {
        size_t guesses = 0;    // queued behind it, to be read
        bool awaited = false;  // the walk waits for it, or for one this dropped
    };

    explicit CReadAheadQueue(const Limits& limits) : m_limits(limits) {}
    CReadAheadQueue(const CReadAheadQueue&) = delete;
    CReadAheadQueue& operator=(const CReadAheadQueue&) = delete;

    // A walk of root (a path ending in separator) starts; whatever was queued is dropped.
    void Begin(std::string_view root, char separator);
    // The walk is over: drops everything.
    void Clear();
    // Queues the directories, in this order, in front of what was planned before; guesses at
    // the front that they name take their places, with the guesses found below them, and the
    // other guesses are dropped. Directories not below the root, or too long, are left out.
    // Returns how many items are queued now that were not before.
    size_t Plan(const CStringList& directories, bool wantLength, bool wantTime);
    // The first item nobody reads yet, now being read, when there is room for it; with where it
    // was found when it is a guess. When the bytes run out, the ready chunk the walk needs last
    // gives way (evicted: queued to be read again); when the count of items ahead does, none.
    std::shared_ptr<Item> Start(std::shared_ptr<Origin>& origin);
    // A reader has read the names of item, before their facts: the subdirectories among them,
    // which origin stands for, are queued as guesses behind it at once, so that the readers go
    // down the tree as fast as it is read. Returns how many were queued.
    size_t Found(Item& item, const std::vector<std::string_view>& subdirectories,
                 const std::shared_ptr<Origin>& origin);
    // A reader is done with item: chunk is what it read (none when the directory could not be
    // read), subdirectories the names to guess below it, which origin stands for.
    Finished Finish(Item& item, std::unique_ptr<Chunk> chunk,
                    const std::vector<std::string_view>& subdirectories,
                    const std::shared_ptr<Origin>& origin);
    // Takes back the chunks of the first ready items, at most count of the first count items,
    // for which check says so, to be checked again: each of those items is being read once more
    // until Finish gives its chunk back (or none, when it no longer describes its directory).
    std::vector<std::pair<std::shared_ptr<Item>, std::unique_ptr<Chunk>>> Recheck(
        size_t count, const std::function<bool(const Chunk&)>& check);
    // The walk opens directory: what was planned before it is dropped. False while it is being
    // read: the walk waits and asks again. Else true, with its chunk when one is ready (none when
    // it was not planned, not started or could not be read).
    bool Take(std::string_view directory, std::unique_ptr<Chunk>& chunk);

    // Whether path lies below ancestor, a directory's path ending in its separator.
    static bool IsBelow(std::string_view path, std::string_view ancestor);

    // For tests and debug builds.
    bool Consistent() const;
    size_t Size() const { return m_queue.size(); }
    const Item& At(size_t position) const { return *m_queue[position]; }
    bool IsReady(size_t position) const { return m_queue[position]->m_state == Item::kReady; }
    bool IsReading(size_t position) const { return m_queue[position]->m_state == Item::kReading; }
    size_t Bytes() const { return m_bytes; }

private:
    void Drop(Item& item);
    void Erase(size_t count);
    void Insert(size_t at, const std::vector<std::shared_ptr<Item>>& items);
    void Trim();
    size_t Find(const Item& item) const;
    bool Evict();
    size_t Guess(Item& item, const std::vector<std::string_view>& subdirectories,
                 const std::shared_ptr<Origin>& origin);
    std::shared_ptr<Item> NewItem(std::string path, bool wantLength, bool wantTime) const;

    Limits m_limits;
    std::deque<std::shared_ptr<Item>> m_queue;  // in the walk's order
    std::string m_root;
    char m_separator = '/';
    size_t m_queued = 0;              // no item before it is queued
    std::shared_ptr<Item> m_awaited;  // the item the walk waits for
    size_t m_ahead = 0;               // items being read or ready
    size_t m_bytes = 0;               // of the chunks ready
    size_t m_guessed = 0;             // guesses
};
