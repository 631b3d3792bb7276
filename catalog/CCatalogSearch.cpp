#include "CCatalogSearch.h"

#include <algorithm>
#include <unordered_set>

#include "CCatalogSchema.h"
#include "CFileSystem.h"
#include "CUtf8.h"

namespace {

// Rows read between two questions whether the search is to stop: a few milliseconds' work.
const uint64_t kRowsPerCancelCheck = 1024;

bool IsGlob(std::string_view pattern) {
    return pattern.find_first_of("*?[") != std::string_view::npos;
}

// The characters of text as UTF-8 byte runs; false when it is not well-formed UTF-8, whose
// characters the index may cut otherwise than we do.
bool Characters(std::string_view text, std::vector<std::string_view>& characters) {
    characters.clear();
    for (size_t pos = 0; pos < text.size();) {
        uint32_t code;
        size_t length;
        if (!CUtf8::Decode(text, pos, code, length) || code == 0)
            return false;
        characters.push_back(text.substr(pos, length));
        pos += length;
    }
    return true;
}

}  // namespace

CCatalogSearch::CCatalogSearch(CSqlDatabase& database, CCatalogResults& results, bool indexUsable)
    : m_database(database), m_results(results), m_bIndexUsable(indexUsable) {}

// A glob's literals are its pattern's own, read by the parser that matches the names.
std::vector<std::string> CCatalogSearch::Literals(std::string_view pattern, bool glob) {
    if (!glob)
        return {std::string(pattern)};
    return CNamePattern(pattern).Literals();
}

std::vector<std::string> CCatalogSearch::Trigrams(const std::vector<std::string>& literals) {
    std::vector<std::string_view> characters;
    std::vector<std::string> trigrams;
    for (const std::string& literal : literals) {
        if (!Characters(literal, characters))
            continue;
        for (size_t i = 0; i + 3 <= characters.size(); i++) {
            std::string trigram(
                characters[i].data(),
                characters[i + 2].data() + characters[i + 2].size() - characters[i].data());
            if (std::find(trigrams.begin(), trigrams.end(), trigram) == trigrams.end())
                trigrams.push_back(std::move(trigram));
        }
    }
    return trigrams;
}

std::string CCatalogSearch::IndexQuery(const std::vector<std::string>& trigrams) {
    std::string query;
    for (const std::string& trigram : trigrams) {
        if (!query.empty())
            query += " AND ";
        query += '"';
        for (char c : trigram) {
            query += c;
            if (c == '"')
                query += '"';
        }
        query += '"';
    }
    return query;
}

// The index gives the names that hold every trigram asked for, each checked against the pattern
// after: asking for the few rarest is enough, and spares reading the long lists of the common
// ones ("tes" in a tenth of the names) that a rare name holds as well.
std::vector<std::string> CCatalogSearch::Rarest(std::vector<std::string> trigrams) {
    CSqlStatement count;
    if (trigrams.size() <= kTrigramsAsked ||
        !m_database.Execute("CREATE VIRTUAL TABLE IF NOT EXISTS temp.trigram_counts USING "
                            "fts5vocab(main, names, row)") ||
        !count.Prepare(m_database, "SELECT doc FROM temp.trigram_counts WHERE term = ?1"))
        return trigrams;
    std::vector<std::pair<int64_t, std::string>> counted;
    for (std::string& trigram : trigrams) {
        int64_t docs = 0;
        if (count.BindText(1, trigram) && count.Next() == CSqlStatement::kRow)
            docs = count.Int(0);
        count.Reset();
        counted.emplace_back(docs, std::move(trigram));
    }
    std::sort(counted.begin(), counted.end());
    trigrams.clear();
    for (size_t i = 0; i < kTrigramsAsked; i++) trigrams.push_back(std::move(counted[i].second));
    return trigrams;
}

bool CCatalogSearch::Find(const CCatalogQuery& query,
                          const std::vector<const CCatalogVolume*>& volumes) {
    m_fold = CTextFold(query.matchAccents ? CTextFold::kMatchAccents : CTextFold::kIgnoreAccents);
    m_fold.Fold(query.pattern.View(), m_pattern);
    const bool glob = IsGlob(m_pattern);
    if (glob)
        m_glob = std::make_unique<CNamePattern>(m_pattern);
    // The index finds the names that hold every trigram of the pattern's literals, both folded
    // with their accents left out; each is checked against the pattern folded as asked, as a
    // scan checks every name.
    const std::string indexQuery =
        m_bIndexUsable
            ? IndexQuery(Rarest(Trigrams(Literals(m_indexFold.Fold(query.pattern.View()), glob))))
            : std::string();
    CSqlStatement statement;
    const bool prepared =
        indexQuery.empty()
            ? statement.Prepare(m_database,
                                "SELECT id, parent, name, kind, size, modified, sha256 FROM "
                                "entries WHERE id BETWEEN ?1 AND ?2")
            : statement.Prepare(m_database,
                                "SELECT e.id, e.parent, e.name, e.kind, e.size, e.modified, "
                                "e.sha256 FROM names CROSS JOIN entries AS e ON e.id = "
                                "names.rowid WHERE names MATCH ?3 AND names.rowid BETWEEN ?1 "
                                "AND ?2 ORDER BY names.rowid");
    if (!prepared || (!indexQuery.empty() && !statement.BindText(3, indexQuery)))
        return false;
    for (const CCatalogVolume* volume : volumes) {
        if (!Rows(statement, *volume, query))
            return false;
    }
    return true;
}

bool CCatalogSearch::Rows(CSqlStatement& statement, const CCatalogVolume& volume,
                          const CCatalogQuery& query) {
    BeginVolume(volume);
    if (!statement.BindInt(1, volume.firstEntry) || !statement.BindInt(2, volume.lastEntry))
        return false;
    uint64_t count = 0;
    CSqlStatement::Step step;
    while ((step = statement.Next()) == CSqlStatement::kRow) {
        if (Stopped(count)) {
            statement.Reset();
            return false;
        }
        const Row row = Read(statement);
        if (!Wanted(row, query))
            continue;
        Tell(row, volume);
        if (m_bFailed) {
            statement.Reset();
            return false;
        }
    }
    statement.Reset();
    return step == CSqlStatement::kDone;
}

void CCatalogSearch::BeginVolume(const CCatalogVolume& volume) {
    m_folders.clear();
    m_nowRoot.clear();
    CString mountPoint;
    if (CVolumeIdentity::FindMounted(volume.identity.serial, mountPoint)) {
        std::string_view inside = volume.root.View();
        const std::string_view then = volume.identity.mountPoint.View();
        inside = inside.substr(0, then.size()) == then ? inside.substr(then.size()) : "";
        m_nowRoot = std::string(mountPoint.View()) + std::string(inside);
    }
}

CCatalogSearch::Row CCatalogSearch::Read(const CSqlStatement& statement) {
    Row row;
    row.id = statement.Int(0);
    row.parent = statement.Int(1);
    row.name = statement.Text(2);
    row.kind = statement.Int(3);
    row.hasSize = !statement.IsNull(4);
    row.size = statement.Int(4);
    row.hasTime = !statement.IsNull(5);
    row.modified = statement.Int(5);
    row.digest = statement.Blob(6);
    return row;
}

bool CCatalogSearch::Wanted(const Row& row, const CCatalogQuery& query) {
    const bool directory = row.kind & CCatalogSchema::kDirectory;
    if ((query.type == CCatalogQuery::kFilesOnly && directory) ||
        (query.type == CCatalogQuery::kDirectoriesOnly && !directory))
        return false;
    // A size bound asks for files of that size: directories have none to compare.
    if ((query.hasMinSize || query.hasMaxSize) &&
        (!row.hasSize || (query.hasMinSize && static_cast<uint64_t>(row.size) < query.minSize) ||
         (query.hasMaxSize && static_cast<uint64_t>(row.size) > query.maxSize)))
        return false;
    if ((query.hasNewer || query.hasOlder) &&
        (!row.hasTime || (query.hasNewer && row.modified < query.newer.GetTime()) ||
         (query.hasOlder && row.modified >= query.older.GetTime())))
        return false;
    m_fold.Fold(row.name, m_folded);
    return m_glob ? m_glob->Matches(m_folded) : m_folded.find(m_pattern) != std::string::npos;
}

void CCatalogSearch::Tell(const Row& row, const CCatalogVolume& volume) {
    std::string folder;
    if (!FolderPath(row.parent, folder)) {
        m_bFailed = true;
        return;
    }
    const bool directory = row.kind & CCatalogSchema::kDirectory;
    m_result = CCatalogResult();
    m_result.entryId = row.id;
    m_result.volume = &volume;
    m_result.path = CString(folder + std::string(row.name));
    if (directory)
        m_result.path += CFileSystem::kSeparator;
    m_result.isDirectory = directory;
    m_result.isLink = row.kind & CCatalogSchema::kLink;
    m_result.hasSize = row.hasSize;
    m_result.size = static_cast<uint64_t>(row.size);
    m_result.hasTime = row.hasTime;
    m_result.modified = CTime(row.modified);
    if (row.digest.size() == CSha256::kLength) {
        m_result.checksum.state = CFileChecksum::kDone;
        std::copy(row.digest.begin(), row.digest.end(), m_result.checksum.digest);
    }
    if (!m_nowRoot.empty())
        m_result.nowAt = CString(m_nowRoot) + m_result.path;
    m_results.Found(m_result);
}

// The path of a folder below its volume's root, ending in the separator; each folder is looked
// up once a volume, its parents with it.
bool CCatalogSearch::FolderPath(int64_t folder, std::string& path) {
    if (folder == 0) {
        path.clear();
        return true;
    }
    auto known = m_folders.find(folder);
    if (known != m_folders.end()) {
        path = known->second;
        return true;
    }
    if (!m_folder.IsPrepared() &&
        !m_folder.Prepare(m_database, "SELECT parent, name FROM entries WHERE id = ?1"))
        return false;
    if (!m_folder.BindInt(1, folder) || m_folder.Next() != CSqlStatement::kRow) {
        m_folder.Reset();
        return false;
    }
    const int64_t parent = m_folder.Int(0);
    const std::string name(m_folder.Text(1));
    m_folder.Reset();
    // A parent is always stored before its entries: a link that does not go back is damage.
    if (parent >= folder || !FolderPath(parent, path))
        return false;
    path += name;
    path += CFileSystem::kSeparator;
    m_folders.emplace(folder, path);
    return true;
}

bool CCatalogSearch::Stopped(uint64_t& count) {
    if (++count % kRowsPerCancelCheck != 0 || !m_results.Cancelled())
        return false;
    m_bCancelled = true;
    return true;
}

// Each file of the volume is held elsewhere when another volume has a file with the same
// checksum (both having one), or else with the same name and size. Of the volume's files only
// keys are kept in memory, 64-bit hashes of both (about 28 bytes a file, whatever the names'
// length): two different keys of a million files each hash alike about once in ten million
// questions. The other volumes' files are read once, and the volume's own rows again to tell
// those no other holds.
bool CCatalogSearch::OnlyOn(const CCatalogVolume& volume, const std::vector<CCatalogVolume>& all) {
    std::vector<uint64_t> nameKeys, digestKeys;  // digestKeys: 0 where there is no checksum
    std::vector<uint32_t> offsets;               // of each file's id from the volume's first
    CSqlStatement rows;
    if (!rows.Prepare(m_database,
                      "SELECT id, parent, name, kind, size, modified, sha256 FROM entries WHERE "
                      "id BETWEEN ?1 AND ?2 AND kind & 1 = 0") ||
        !rows.BindInt(1, volume.firstEntry) || !rows.BindInt(2, volume.lastEntry))
        return false;
    uint64_t count = 0;
    CSqlStatement::Step step;
    while ((step = rows.Next()) == CSqlStatement::kRow) {
        if (Stopped(count))
            return false;
        nameKeys.push_back(NameKey(rows.Text(2), rows.Int(4)));
        digestKeys.push_back(DigestKey(rows.Blob(6)));
        offsets.push_back(static_cast<uint32_t>(rows.Int(0) - volume.firstEntry));
    }
    if (step == CSqlStatement::kError)
        return false;
    rows.Reset();
    // The files' positions in the order of each key, to be looked up by it.
    std::vector<uint32_t> byName(nameKeys.size()), byDigest;
    for (uint32_t i = 0; i < byName.size(); i++) {
        byName[i] = i;
        if (digestKeys[i] != 0)
            byDigest.push_back(i);
    }
    std::sort(byName.begin(), byName.end(),
              [&nameKeys](uint32_t a, uint32_t b) { return nameKeys[a] < nameKeys[b]; });
    std::sort(byDigest.begin(), byDigest.end(),
              [&digestKeys](uint32_t a, uint32_t b) { return digestKeys[a] < digestKeys[b]; });
    std::vector<bool> held(nameKeys.size());
    for (const CCatalogVolume& other : all) {
        if (other.id == volume.id)
            continue;
        if (!rows.BindInt(1, other.firstEntry) || !rows.BindInt(2, other.lastEntry))
            return false;
        while ((step = rows.Next()) == CSqlStatement::kRow) {
            if (Stopped(count))
                return false;
            const uint64_t digest = DigestKey(rows.Blob(6));
            if (digest != 0) {
                auto same = std::equal_range(byDigest.begin(), byDigest.end(), digest,
                                             KeyOrder{digestKeys});
                for (auto it = same.first; it != same.second; ++it) held[*it] = true;
            }
            const uint64_t name = NameKey(rows.Text(2), rows.Int(4));
            auto same = std::equal_range(byName.begin(), byName.end(), name, KeyOrder{nameKeys});
            for (auto it = same.first; it != same.second; ++it) {
                // Where both have checksums, the checksums decide.
                if (digest == 0 || digestKeys[*it] == 0)
                    held[*it] = true;
            }
        }
        rows.Reset();
        if (step == CSqlStatement::kError)
            return false;
    }
    return TellNotHeld(rows, volume, offsets, held);
}

// The volume's files read again in the same order, those held elsewhere passed over.
bool CCatalogSearch::TellNotHeld(CSqlStatement& rows, const CCatalogVolume& volume,
                                 const std::vector<uint32_t>& offsets,
                                 const std::vector<bool>& held) {
    if (!rows.BindInt(1, volume.firstEntry) || !rows.BindInt(2, volume.lastEntry))
        return false;
    BeginVolume(volume);
    size_t at = 0;
    uint64_t count = 0;
    CSqlStatement::Step step;
    while ((step = rows.Next()) == CSqlStatement::kRow) {
        if (Stopped(count))
            return false;
        const Row row = Read(rows);
        const uint32_t offset = static_cast<uint32_t>(row.id - volume.firstEntry);
        while (at < offsets.size() && offsets[at] < offset) at++;
        if (at == offsets.size() || offsets[at] != offset || held[at])
            continue;
        Tell(row, volume);
        if (m_bFailed)
            return false;
    }
    return step != CSqlStatement::kError;
}

// FNV-1a over the name and the size, then mixed so that every bit of the key counts.
uint64_t CCatalogSearch::NameKey(std::string_view name, int64_t size) {
    uint64_t hash = 14695981039346656037ULL;
    auto add = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : name) add(static_cast<unsigned char>(c));
    add(0);
    for (int shift = 0; shift < 64; shift += 8) add(static_cast<unsigned char>(size >> shift));
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    return hash;
}

// A checksum's first eight bytes are a hash already; 0 stands for none.
uint64_t CCatalogSearch::DigestKey(std::string_view digest) {
    if (digest.size() < sizeof(uint64_t))
        return 0;
    uint64_t key = 0;
    for (size_t i = 0; i < sizeof(uint64_t); i++)
        key = key << 8 | static_cast<unsigned char>(digest[i]);
    return key == 0 ? 1 : key;
}
