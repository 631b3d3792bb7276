#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CCatalog.h"
#include "CNamePattern.h"
#include "CSqlDatabase.h"
#include "CTrigramIndex.h"
#include "CTextFold.h"

// One search of the catalogue, or one question of which files only one volume holds: reads the
// rows, keeps those asked for and tells them with their paths, volume by volume.
class CCatalogSearch {
public:
    // Without a usable index (one made with another folding, in a file that cannot be written)
    // every name is read and folded.
    CCatalogSearch(CSqlDatabase& database, CCatalogResults& results, bool indexUsable = true);
    ~CCatalogSearch();
    CCatalogSearch(const CCatalogSearch&) = delete;
    CCatalogSearch& operator=(const CCatalogSearch&) = delete;

    bool Find(const CCatalogQuery& query, const std::vector<const CCatalogVolume*>& volumes);
    bool OnlyOn(const CCatalogVolume& volume, const std::vector<CCatalogVolume>& all);
    bool WasCancelled() const { return m_bCancelled; }

    // The literal runs of a pattern (already folded) that every matching name holds: the whole
    // of a substring, the parts of a glob between its wildcards.
    static std::vector<std::string> Literals(std::string_view pattern, bool glob);

private:
    // Candidates more than a sixteenth of a volume's entries are taken from a pass over all.
    static const uint64_t kDenseShare = 16;

    struct Row {
        int64_t id, parent;
        std::string_view name;
        int64_t kind;
        bool hasSize, hasTime;
        int64_t size, modified;
        std::string_view digest;
    };

    bool Rows(const CCatalogVolume& volume, const CCatalogQuery& query,
              const std::vector<int64_t>* candidates);
    bool Lookups(const CCatalogVolume& volume, const CCatalogQuery& query,
                 const std::vector<int64_t>& candidates);
    void BeginVolume(const CCatalogVolume& volume);
    static Row Read(const CSqlStatement& statement);
    bool Wanted(const Row& row, const CCatalogQuery& query);
    bool NameWanted(std::string_view name);
    bool IsCandidate(int64_t id);
    void Tell(const Row& row, const CCatalogVolume& volume);
    bool FolderPath(int64_t folder, std::string& path);
    // Counts one row more and, every thousand rows, asks whether the search is cancelled.
    bool CancelledAfterRow(uint64_t& rows);
    bool TellNotHeld(CSqlStatement& rows, const CCatalogVolume& volume,
                     const std::vector<uint32_t>& offsets, const std::vector<bool>& held);
    static uint64_t NameKey(std::string_view name, int64_t size);
    static uint64_t DigestKey(std::string_view digest);

    // Orders positions by the keys they stand for, and compares them with a key.
    struct KeyOrder {
        const std::vector<uint64_t>& keys;
        bool operator()(uint32_t a, uint64_t key) const { return keys[a] < key; }
        bool operator()(uint64_t key, uint32_t a) const { return key < keys[a]; }
    };

    CSqlDatabase& m_database;
    CCatalogResults& m_results;
    CSqlStatement m_scan;  // every row (or candidate) whose name is wanted
    const std::vector<int64_t>* m_candidates = nullptr;  // of the scan; null: every row
    size_t m_nextCandidate = 0;
    CSqlStatement m_folder, m_row;
    std::unordered_map<int64_t, std::string> m_folders;  // paths of folders met, per volume
    bool m_bIndexUsable;
    CTextFold m_indexFold;  // as the index holds the names: accents left out
    CTextFold m_fold;       // as the query asks
    std::string m_pattern;  // folded as the query asks
    std::unique_ptr<CNamePattern> m_glob;
    std::string m_folded, m_nowRoot;
    CCatalogResult m_result;
    bool m_bCancelled = false;
    bool m_bFailed = false;
};
