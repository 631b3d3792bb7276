#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CDifferenceWriter.h"
#include "CListingComparison.h"
#include "CListingEvents.h"
#include "CListingIndex.h"
#include "CSqlDatabase.h"

// Stores the entries of one walk or one listing read back as rows of the catalogue, inside the
// transaction its catalogue began: each entry linked to its folder, its folded name in the
// index. When the volume was there before, its old entries are compared with the new ones as
// they come, so that what changed can be counted as a comparison counts it.
class CCatalogAdder : public CListingEvents {
public:
    // firstId: the first row id free, the rows of this volume following it.
    CCatalogAdder(CSqlDatabase& database, int64_t firstId);

    // Takes the names of the old rows out of the index; with compare, reads the rows into the
    // comparison as well.
    bool TakeOld(int64_t oldFirst, int64_t oldLast, bool compare);
    bool Prepare();

    void EnterDirectory() override;
    void Entry(const CListedEntry& entry) override;
    void LeaveDirectory(bool complete) override;

    // False when a row could not be stored; the database's fault tells why.
    bool Failed() const { return m_bFailed; }
    int64_t FirstId() const { return m_firstId; }
    int64_t LastId() const { return m_nextId - 1; }
    uint64_t Entries() const { return static_cast<uint64_t>(m_nextId - m_firstId); }
    uint64_t TotalSize() const { return m_totalSize; }
    // The comparison with the old rows; null when there were none.
    const CListingComparison* Comparison() const { return m_comparison.get(); }

private:
    // Counts only: what changed is told by the numbers, not one by one.
    class CCounts : public CDifferenceWriter {
    public:
        void Begin(const CString&, const CString&) override {}
        void Added(std::string_view) override {}
        void Removed(std::string_view) override {}
        void Changed(std::string_view, const CChange&) override {}
        void End(const CDifferenceCounts&) override {}
    };

    bool Check(bool ok);

    CSqlDatabase& m_database;
    CSqlStatement m_insertEntry, m_insertName, m_markPartial;
    const int64_t m_firstId;
    int64_t m_nextId;
    int64_t m_enteredNext = 0;  // the directory whose EnterDirectory comes next
    std::vector<int64_t> m_folders;
    uint64_t m_totalSize = 0;
    bool m_bFailed = false;
    std::string m_folded;
    std::unique_ptr<CListingIndex> m_old;
    CCounts m_counts;
    std::unique_ptr<CListingComparison> m_comparison;
};
