#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CReadAheadHost.h"

// One folder read ahead of the walk: its entries in the file system's order with what the walk
// takes from each (the name in UTF-8, attributes, length, last-write time), and how the folder
// itself looked when it was read. A folder whose entries were added, removed or renamed since
// then has another last-write time, and one put in its place has another creation time, so a
// chunk that no longer describes its folder is never used.
//
// The stamps show a change only as finely as the file system keeps them: NTFS stamps from a
// clock that advances in ticks of some milliseconds, FAT keeps two seconds, and a change made
// while the chunk was read, in the same tick as the change before it, leaves the stamps as they
// were. So a chunk describes its folder only when its reading began later than the folder's
// last stamps by more than their granularity; stamps in whole seconds may come from a file
// system that keeps no fractions.
class CFolderChunk : public CReadAheadHost::Chunk {
public:
    // How a folder looks from outside: GetFileAttributesEx's view of it.
    struct Stamps {
        int64_t created = 0;  // file ticks (100 ns since 1601)
        int64_t written = 0;
        uint32_t attributes = 0;
        bool operator==(const Stamps& other) const {
            return created == other.created && written == other.written &&
                   attributes == other.attributes;
        }
    };
    struct Entry {
        size_t name = 0;  // offset of the name in names
        size_t nameLength = 0;
        bool isDirectory = false;
        bool isLink = false;
        uint64_t length = 0;
        int64_t lastWrite = 0;  // file ticks
    };

    // What the walk takes from an entry found, but its name: the same for an entry read ahead
    // and one the walk reads itself.
    static Entry FactsOf(const WIN32_FIND_DATAW& data);
    static int64_t TicksOf(const FILETIME& time);
    // The stamps of the folder at path (a system path); false when they cannot be had.
    static bool ReadStamps(const std::wstring& path, Stamps& stamps);
    // The moment by the clock the file system stamps changes with, in file ticks.
    static int64_t Now();
    // Whether a change made at moment or later gives a folder stamped created and written
    // stamps of its own.
    static bool StampsShowChangesAfter(int64_t created, int64_t written, int64_t moment);

    // How the folder looked, taken after the reading began at readBegan.
    void Describe(const Stamps& folder, int64_t readBegan);
    // Whether the folder, looking like that now, is still what was read.
    bool Describes(const Stamps& now) const { return m_trusted && now == m_stamps; }

    void Add(std::string_view name, const Entry& facts);
    size_t Count() const { return m_entries.size(); }
    const Entry& At(size_t k) const { return m_entries[k]; }
    std::string_view NameOf(const Entry& entry) const {
        return std::string_view(m_names.data() + entry.name, entry.nameLength);
    }
    size_t Bytes() const override;
    void Subfolders(std::vector<std::string_view>& names) const override;

private:
    std::string m_names;  // every name, one after the other
    std::vector<Entry> m_entries;
    Stamps m_stamps;
    bool m_trusted = false;  // the stamps would show a change made since the reading began
};
