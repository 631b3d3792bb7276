#include "CTrigramIndex.h"

#include <algorithm>

#include "CUtf8.h"

namespace {

void PutVarint(std::string& out, uint64_t value) {
    char bytes[10];
    size_t length = 0;
    while (value >= 0x80) {
        bytes[length++] = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    bytes[length++] = static_cast<char>(value);
    out.append(bytes, length);
}

// False when the bytes end inside a varint: a damaged list.
bool GetVarint(std::string_view in, size_t& pos, uint64_t& value) {
    value = 0;
    for (int shift = 0; pos < in.size() && shift < 64; shift += 7) {
        const unsigned char byte = static_cast<unsigned char>(in[pos++]);
        value |= static_cast<uint64_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool WellFormed(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        uint32_t code;
        size_t length;
        if (!CUtf8::Decode(text, pos, code, length))
            return false;
        pos += length;
    }
    return true;
}

// The ids of sorted that other holds as well; both ascending.
void Intersect(std::vector<int64_t>& sorted, const std::vector<int64_t>& other) {
    std::vector<int64_t> both;
    std::set_intersection(sorted.begin(), sorted.end(), other.begin(), other.end(),
                          std::back_inserter(both));
    sorted.swap(both);
}

}  // namespace

uint64_t CTrigramIndex::Hash(std::string_view trigram) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : trigram) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Calls each with every run of three characters of text. A byte that does not begin a
// well-formed character is a character of its own.
template <class Each>
void CTrigramIndex::EachTrigram(std::string_view text, Each each) {
    size_t starts[3] = {0, 0, 0};
    size_t seen = 0;
    for (size_t pos = 0; pos < text.size();) {
        uint32_t code;
        size_t length = 1;  // ASCII, most names' every byte, needs no decoding
        if (static_cast<unsigned char>(text[pos]) >= 0x80 &&
            !CUtf8::Decode(text, pos, code, length))
            length = 1;
        starts[seen % 3] = pos;
        seen++;
        pos += length;
        if (seen >= 3) {
            const size_t first = starts[(seen - 3) % 3];
            each(text.substr(first, pos - first));
        }
    }
}

std::vector<uint64_t> CTrigramIndex::Keys(const std::vector<std::string>& texts) {
    std::vector<uint64_t> keys;
    for (const std::string& text : texts) {
        // A pattern's bytes that are no UTF-8 may meet a name's anywhere, even inside one of its
        // characters: such a text says nothing the index can answer.
        if (!WellFormed(text))
            continue;
        EachTrigram(text, [&keys](std::string_view trigram) {
            const uint64_t key = Hash(trigram);
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                keys.push_back(key);
        });
    }
    return keys;
}

bool CTrigramIndex::Begin(int64_t volume) {
    m_volume = volume;
    m_segment = 0;
    m_held = 0;
    m_lists.clear();
    m_slots.assign(1024, Slot());
    return m_insert.Prepare(m_database,
                            "INSERT INTO trigrams (volume, trigram, segment, count, ids) VALUES "
                            "(?1, ?2, ?3, ?4, ?5)");
}

bool CTrigramIndex::Add(int64_t id, std::string_view folded) {
    const int64_t relative = id - m_volume;
    EachTrigram(folded, [this, relative](std::string_view trigram) {
        List& list = Find(Hash(trigram));
        if (list.last == relative)
            return;  // held twice by the same name
        const size_t before = list.ids.size();
        PutVarint(list.ids, static_cast<uint64_t>(relative - list.last));
        m_held += list.ids.size() - before;
        list.last = relative;
        list.count++;
    });
    // Each list's own bookkeeping counts as well as its bytes.
    return m_held + m_lists.size() * 64 < m_heldLimit || Flush();
}

// The hash's bits mixed, so that the table's low bits spread.
size_t CTrigramIndex::SlotOf(uint64_t key) const {
    return static_cast<size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & (m_slots.size() - 1);
}

CTrigramIndex::List& CTrigramIndex::Find(uint64_t key) {
    if ((m_lists.size() + 1) * 2 > m_slots.size()) {
        m_slots.assign(m_slots.size() * 2, Slot());
        for (size_t i = 0; i < m_lists.size(); i++) {
            size_t slot = SlotOf(m_lists[i].key);
            while (m_slots[slot].list != 0) slot = (slot + 1) & (m_slots.size() - 1);
            m_slots[slot] = {m_lists[i].key, static_cast<uint32_t>(i + 1)};
        }
    }
    size_t slot = SlotOf(key);
    while (m_slots[slot].list != 0) {
        if (m_slots[slot].key == key)
            return m_lists[m_slots[slot].list - 1];
        slot = (slot + 1) & (m_slots.size() - 1);
    }
    m_lists.emplace_back();
    m_lists.back().key = key;
    m_slots[slot] = {key, static_cast<uint32_t>(m_lists.size())};
    return m_lists.back();
}

// The volume's counts summed over its segments, from the rows just written.
bool CTrigramIndex::End() {
    const bool written = Flush();
    m_insert.Finalize();
    CSqlStatement counts;
    return written &&
           counts.Prepare(m_database,
                          "INSERT INTO trigram_counts (trigram, volume, count) SELECT trigram, "
                          "volume, sum(count) FROM trigrams WHERE volume = ?1 GROUP BY trigram") &&
           counts.BindInt(1, m_volume) && counts.Run();
}

// Writes the lists held as one segment, in the order of the trigrams, and starts the next.
bool CTrigramIndex::Flush() {
    std::sort(m_lists.begin(), m_lists.end(), [](const List& a, const List& b) {
        return static_cast<int64_t>(a.key) < static_cast<int64_t>(b.key);
    });
    for (const List& list : m_lists) {
        if (!m_insert.BindInt(1, m_volume) ||
            !m_insert.BindInt(2, static_cast<int64_t>(list.key)) ||
            !m_insert.BindInt(3, m_segment) || !m_insert.BindInt(4, list.count) ||
            !m_insert.BindBlob(5, list.ids.data(), list.ids.size()) || !m_insert.Run())
            return false;
    }
    // The next segment's lists start afresh: each counts from before the volume's first id.
    m_lists.clear();
    std::fill(m_slots.begin(), m_slots.end(), Slot());
    m_held = 0;
    m_segment++;
    return true;
}

// The counts go first, found through the volume's own lists rather than by reading every count.
bool CTrigramIndex::Forget(int64_t volume) {
    CSqlStatement counts, lists;
    return counts.Prepare(m_database,
                          "DELETE FROM trigram_counts WHERE volume = ?1 AND trigram IN (SELECT "
                          "trigram FROM trigrams WHERE volume = ?1)") &&
           counts.BindInt(1, volume) && counts.Run() &&
           lists.Prepare(m_database, "DELETE FROM trigrams WHERE volume = ?1") &&
           lists.BindInt(1, volume) && lists.Run();
}

// One look at each trigram's counts, all volumes together; a file of an earlier version, which
// keeps none, is asked volume by volume instead.
bool CTrigramIndex::Survey(const std::vector<uint64_t>& keys) {
    m_surveyed = false;
    m_counts.clear();
    CSqlStatement statement;
    if (!statement.Prepare(m_database,
                           "SELECT count(*) FROM sqlite_schema WHERE name = 'trigram_counts'") ||
        statement.Next() != CSqlStatement::kRow)
        return false;
    if (statement.Int(0) == 0)
        return true;
    if (!statement.Prepare(m_database,
                           "SELECT volume, count FROM trigram_counts WHERE trigram = ?1"))
        return false;
    for (size_t i = 0; i < keys.size(); i++) {
        if (!statement.BindInt(1, static_cast<int64_t>(keys[i])))
            return false;
        CSqlStatement::Step step;
        while ((step = statement.Next()) == CSqlStatement::kRow) {
            std::vector<std::pair<int64_t, uint64_t>>& counted = m_counts[statement.Int(0)];
            // A volume that lacks an earlier key holds no name: it need not be counted further.
            if (counted.size() == i)
                counted.emplace_back(statement.Int(1), keys[i]);
        }
        statement.Reset();
        if (step != CSqlStatement::kDone)
            return false;
    }
    m_surveyed = true;
    return true;
}

bool CTrigramIndex::Count(int64_t volume, uint64_t key, int64_t& count) {
    if (!m_count.IsPrepared() &&
        !m_count.Prepare(m_database,
                         "SELECT coalesce(sum(count), 0) FROM trigrams WHERE volume = ?1 AND "
                         "trigram = ?2"))
        return false;
    const bool read = m_count.BindInt(1, volume) && m_count.BindInt(2, static_cast<int64_t>(key)) &&
                      m_count.Next() == CSqlStatement::kRow;
    count = read ? m_count.Int(0) : 0;
    m_count.Reset();
    return read;
}

bool CTrigramIndex::Read(int64_t volume, uint64_t key, std::vector<int64_t>& ids) {
    ids.clear();
    if (!m_read.IsPrepared() &&
        !m_read.Prepare(m_database,
                        "SELECT ids FROM trigrams WHERE volume = ?1 AND trigram = ?2 ORDER BY "
                        "segment"))
        return false;
    if (!m_read.BindInt(1, volume) || !m_read.BindInt(2, static_cast<int64_t>(key)))
        return false;
    CSqlStatement::Step step;
    while ((step = m_read.Next()) == CSqlStatement::kRow) {
        const std::string_view bytes = m_read.Blob(0);
        // Each segment's first difference counts from before the volume's first id.
        int64_t relative = -1;
        for (size_t pos = 0; pos < bytes.size();) {
            uint64_t delta;
            if (!GetVarint(bytes, pos, delta)) {
                m_read.Reset();
                return false;
            }
            relative += static_cast<int64_t>(delta);
            ids.push_back(volume + relative);
        }
    }
    m_read.Reset();
    return step == CSqlStatement::kDone;
}

// The rarest list is read whole; the next rarest only while reading it costs less than checking
// the candidates it would take away (a row looked up costs as much as a few hundred ids read).
bool CTrigramIndex::Candidates(int64_t volume, std::vector<uint64_t>& keys,
                               std::vector<int64_t>& ids) {
    ids.clear();
    std::vector<std::pair<int64_t, uint64_t>> counted;
    if (m_surveyed) {
        const auto found = m_counts.find(volume);
        if (found == m_counts.end() || found->second.size() < keys.size())
            return true;
        counted = found->second;
    }
    for (size_t i = counted.size(); i < keys.size(); i++) {
        int64_t count;
        if (!Count(volume, keys[i], count))
            return false;
        if (count == 0) {
            // Asked first of the next volume: a rare name misses the same trigrams in most.
            std::rotate(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(i),
                        keys.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return true;
        }
        counted.emplace_back(count, keys[i]);
    }
    std::sort(counted.begin(), counted.end());
    for (size_t i = 0; i < counted.size(); i++) keys[i] = counted[i].second;
    std::vector<int64_t> more;
    for (size_t i = 0; i < counted.size(); i++) {
        if (i > 0 && (ids.empty() || counted[i].first > static_cast<int64_t>(ids.size()) * 256))
            break;
        if (!Read(volume, counted[i].second, i == 0 ? ids : more))
            return false;
        if (i > 0)
            Intersect(ids, more);
    }
    return true;
}
