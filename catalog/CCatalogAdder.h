#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CDifferenceWriter.h"
#include "CListingComparison.h"
#include "CListingEvents.h"
#include "CListingIndex.h"
#include "CSqlDatabase.h"
#include "CTrigramIndex.h"
#include "CTextFold.h"

// Stores the entries of one walk or one listing read back as rows of the catalogue, inside the
// transaction its catalogue began: each entry linked to its folder, its folded name in the
// volume's trigram lists. When the volume was there before, its old entries are compared with the
// new ones as they come, so that what changed can be counted as a comparison counts it.
//
// The rows are stored by a thread of the adder's own, batch by batch, while the walk goes on:
// storing a row and indexing its name cost as much as finding it. The database is used only by
// that thread from Prepare until Finish.
class CCatalogAdder : public CListingEvents {
public:
    // firstId: the first row id free, the rows of this volume following it.
    CCatalogAdder(CSqlDatabase& database, int64_t firstId);
    ~CCatalogAdder() override;

    // Reads the rows of the volume stored before into the comparison.
    bool TakeOld(int64_t oldFirst, int64_t oldLast);
    // Prepares the statements and starts the thread that stores the rows.
    bool Prepare();
    // Stores what is left and ends the thread; the database is the caller's again.
    void Finish();

    void EnterDirectory() override;
    void Entry(const CListedEntry& entry) override;
    void LeaveDirectory(bool complete) override;

    // False when a row could not be stored; the database's fault tells why. After Finish.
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

    struct Row {
        int64_t id, parent;
        int kind;
        bool hasSize, hasTime, hasDigest;
        int64_t size, modified;
        unsigned char digest[CSha256::kLength];
        size_t nameAt, nameLength;
    };
    // Rows on their way to the thread, with their names in one string; the folders found read
    // in part are marked once the batch's rows are stored.
    struct Batch {
        std::vector<Row> rows;
        std::string names;
        std::vector<int64_t> partial;
    };
    static const size_t kBatchRows = 4096;
    static const size_t kBatchesWaiting = 2;

    bool Check(bool ok);
    void Hand();
    void Store();
    void StoreBatch(const Batch& batch);

    CSqlDatabase& m_database;
    CSqlStatement m_insertEntry, m_markPartial;
    CTrigramIndex m_index;
    const int64_t m_firstId;
    int64_t m_nextId;
    int64_t m_enteredNext = 0;  // the directory whose EnterDirectory comes next
    std::vector<int64_t> m_folders;
    uint64_t m_totalSize = 0;
    std::atomic<bool> m_bFailed{false};
    std::unique_ptr<Batch> m_batch;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_waiting;  // handed to the thread, oldest first
    bool m_bEnding = false;
    std::thread m_thread;
    CTextFold m_fold;  // the index holds the names with their accents left out
    std::string m_folded;
    std::unique_ptr<CListingIndex> m_old;
    CCounts m_counts;
    std::unique_ptr<CListingComparison> m_comparison;
};
