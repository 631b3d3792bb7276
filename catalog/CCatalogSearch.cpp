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

}  // namespace

CCatalogSearch::CCatalogSearch(CSqlDatabase& database, CCatalogResults& results, bool indexUsable)
    : m_database(database), m_results(results), m_bIndexUsable(indexUsable) {}

CCatalogSearch::~CCatalogSearch() {
    // The scan that calls the test goes before the test.
    m_scan.Finalize();
    if (m_database.IsOpen())
        m_database.SetTest("wanted_row", nullptr);
}

// A glob's literals are its pattern's own, read by the parser that matches the names.
std::vector<std::string> CCatalogSearch::Literals(std::string_view pattern, bool glob) {
    if (!glob)
        return {std::string(pattern)};
    return CNamePattern(pattern).Literals();
}

bool CCatalogSearch::Find(const CCatalogQuery& query,
                          const std::vector<const CCatalogVolume*>& volumes) {
    m_fold = CTextFold(query.matchAccents ? CTextFold::kMatchAccents : CTextFold::kIgnoreAccents);
    m_fold.Fold(query.pattern.View(), m_pattern);
    const bool glob = IsGlob(m_pattern);
    if (glob)
        m_glob = std::make_unique<CNamePattern>(m_pattern);
    // The index gives the names that hold every trigram of the pattern's literals, both folded
    // with their accents left out; each is checked against the pattern folded as asked, as a
    // scan checks every name.
    std::vector<uint64_t> keys =
        m_bIndexUsable ? CTrigramIndex::Keys(Literals(m_indexFold.Fold(query.pattern.View()), glob))
                       : std::vector<uint64_t>();
    // A scan judges the rows inside SQLite, before their other columns are read: every name, or
    // only the candidates' when there are many. A cancelled search has every row left unwanted,
    // and so its scan ends at once.
    uint64_t tested = 0;
    if (!m_database.SetTest("wanted_row",
                            [this, &tested](int64_t id, std::string_view name) {
                                return !CancelledAfterRow(tested) && IsCandidate(id) &&
                                       NameWanted(name);
                            }) ||
        !m_scan.Prepare(m_database,
                        "SELECT id, parent, name, kind, size, modified, sha256 FROM entries "
                        "WHERE id BETWEEN ?1 AND ?2 AND wanted_row(id, name)"))
        return false;
    CTrigramIndex index(m_database);
    if (!keys.empty() && !index.Survey(keys))
        return false;
    std::vector<int64_t> candidates;
    for (const CCatalogVolume* volume : volumes) {
        if (keys.empty() ? !Rows(*volume, query, nullptr)
                         : !index.Candidates(volume->firstEntry, keys, candidates) ||
                               !Rows(*volume, query, &candidates))
            return false;
    }
    return true;
}

// The rows of a volume, or only those of the candidates (ascending) when they are given: a few
// are looked up one by one, many are taken from one pass over the volume's rows.
bool CCatalogSearch::Rows(const CCatalogVolume& volume, const CCatalogQuery& query,
                          const std::vector<int64_t>* candidates) {
    BeginVolume(volume);
    if (candidates && candidates->empty())
        return true;
    const bool sparse = candidates && candidates->size() * kDenseShare < volume.entries;
    if (sparse)
        return Lookups(volume, query, *candidates);
    // Only the rows from the first candidate to the last can be one.
    m_candidates = candidates;
    m_nextCandidate = 0;
    if (!m_scan.BindInt(1, candidates ? candidates->front() : volume.firstEntry) ||
        !m_scan.BindInt(2, candidates ? candidates->back() : volume.lastEntry))
        return false;
    CSqlStatement::Step step;
    while ((step = m_scan.Next()) == CSqlStatement::kRow) {
        const Row row = Read(m_scan);
        if (!Wanted(row, query))
            continue;
        Tell(row, volume);
        if (m_bFailed)
            break;
    }
    m_scan.Reset();
    m_candidates = nullptr;
    return step == CSqlStatement::kDone && !m_bCancelled;
}

bool CCatalogSearch::Lookups(const CCatalogVolume& volume, const CCatalogQuery& query,
                             const std::vector<int64_t>& candidates) {
    if (!m_row.IsPrepared() &&
        !m_row.Prepare(m_database,
                       "SELECT id, parent, name, kind, size, modified, sha256 FROM entries WHERE "
                       "id = ?1"))
        return false;
    uint64_t count = 0;
    for (int64_t id : candidates) {
        if (CancelledAfterRow(count))
            return false;
        if (!m_row.BindInt(1, id))
            return false;
        const CSqlStatement::Step step = m_row.Next();
        // A candidate without its row is damage, as a folder missing is.
        if (step != CSqlStatement::kRow) {
            m_row.Reset();
            return false;
        }
        if (NameWanted(m_row.Text(2))) {
            const Row row = Read(m_row);
            if (Wanted(row, query))
                Tell(row, volume);
        }
        m_row.Reset();
        if (m_bFailed)
            return false;
    }
    return true;
}

void CCatalogSearch::BeginVolume(const CCatalogVolume& volume) {
    m_folders.clear();
    m_nowRoot.clear();
    CString mountPoint;
    if (!volume.identity.serial.IsEmpty() &&
        m_results.FindMounted(volume.identity.serial, mountPoint)) {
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
    return true;
}

// Asked first, of the name alone: most rows of a scan end here, before their other columns are
// read.
bool CCatalogSearch::NameWanted(std::string_view name) {
    m_fold.Fold(name, m_folded);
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

// The rows come in the order of their ids, as the candidates are.
bool CCatalogSearch::IsCandidate(int64_t id) {
    if (!m_candidates)
        return true;
    const std::vector<int64_t>& candidates = *m_candidates;
    while (m_nextCandidate < candidates.size() && candidates[m_nextCandidate] < id)
        m_nextCandidate++;
    return m_nextCandidate < candidates.size() && candidates[m_nextCandidate] == id;
}

bool CCatalogSearch::CancelledAfterRow(uint64_t& rows) {
    if (m_bCancelled)
        return true;
    if (++rows % kRowsPerCancelCheck != 0 || !m_results.Cancelled())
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
        if (CancelledAfterRow(count))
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
            if (CancelledAfterRow(count))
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
        if (CancelledAfterRow(count))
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
