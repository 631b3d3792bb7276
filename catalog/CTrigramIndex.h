#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CSqlDatabase.h"

// The index of the catalogue's names: for each volume and each run of three characters of its
// folded names (a trigram), the ids of the entries whose name holds it, with their count.
//
// A volume's lists are kept apart from every other's, each row holding the count beside the ids,
// so that a search learns which trigrams are rare without reading a list, reads only the rarest
// few, and forgetting a volume deletes its rows without reading its names. A trigram is known by
// a 64-bit hash of its bytes: two trigrams that share a hash only give more candidates, and every
// candidate is checked against the name itself. A list is written as the differences between
// successive ids (relative to the volume's first), each a varint; a volume larger than the memory
// allowed for its lists is written in several segments, in the order of their ids.
//
// Characters are UTF-8 sequences; a byte that is not part of one counts as a character of its own,
// alike when names are indexed and when patterns are cut, so both agree on any bytes.
class CTrigramIndex {
public:
    // heldBytes: how much of a volume's lists is held in memory before they are written.
    explicit CTrigramIndex(CSqlDatabase& database, size_t heldBytes = kHeldBytes)
        : m_database(database), m_heldLimit(heldBytes) {}

    // The hashes of the distinct trigrams of the texts, in the order first met; none for a text
    // shorter than three characters.
    static std::vector<uint64_t> Keys(const std::vector<std::string>& texts);

    // Writing the lists of one volume, whose entries' ids start at volume: Begin, Add each name in
    // the order of the ids, End. False with the database's fault when a row cannot be written.
    bool Begin(int64_t volume);
    bool Add(int64_t id, std::string_view folded);
    bool End();
    // Deletes the lists of a volume.
    bool Forget(int64_t volume);

    // Reads how often each volume holds each trigram of keys, for the Candidates of the same keys
    // that follow.
    bool Survey(const std::vector<uint64_t>& keys);
    // The ids of the volume's entries whose names hold every trigram of keys (and maybe a few
    // more), ascending; empty when a trigram is held by none. The keys are left rarest first,
    // the order in which the next volume is best asked.
    bool Candidates(int64_t volume, std::vector<uint64_t>& keys, std::vector<int64_t>& ids);

private:
    static const size_t kHeldBytes = 24 << 20;

    struct List {
        uint64_t key = 0;
        std::string ids;  // varints
        uint32_t count = 0;
        int64_t last = -1;  // relative to the volume, -1 before the first
    };
    static uint64_t Hash(std::string_view trigram);
    template <class Each>
    static void EachTrigram(std::string_view text, Each each);
    size_t SlotOf(uint64_t key) const;
    List& Find(uint64_t key);
    bool Flush();
    bool Count(int64_t volume, uint64_t key, int64_t& count);
    bool Read(int64_t volume, uint64_t key, std::vector<int64_t>& ids);

    CSqlDatabase& m_database;
    const size_t m_heldLimit;
    CSqlStatement m_insert, m_count, m_read;
    int64_t m_volume = 0;
    int64_t m_segment = 0;
    size_t m_held = 0;
    // The lists held, found through an open-addressed table of their keys and indexes plus one
    // (0: free), its size a power of two at most half full: a name's trigrams are looked up by
    // the dozen.
    struct Slot {
        uint64_t key = 0;
        uint32_t list = 0;
    };
    std::vector<List> m_lists;
    std::vector<Slot> m_slots;
    // What Survey found: for each volume holding every key, each key's count.
    bool m_surveyed = false;
    std::unordered_map<int64_t, std::vector<std::pair<int64_t, uint64_t>>> m_counts;
};
