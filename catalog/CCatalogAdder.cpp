/*
 * Turns the walk's events into catalogue rows and writes them on a thread of its own. Entry
 * numbers each entry from firstId up and appends it as a Row to the current batch, with its name
 * added to the batch's one string. Hand moves a full batch to m_waiting, and Store takes batches
 * oldest first, inserting each row and adding its folded name to the trigram index. The lock
 * guards m_waiting and m_bEnding, while m_bFailed is atomic. Prepare must run before the first
 * event, and TakeOld before that when old rows are to be compared.
 */
#include "CCatalogAdder.h"

#include "CCatalogSchema.h"
#include "CVolumeRows.h"

CCatalogAdder::CCatalogAdder(CSqlDatabase& database, int64_t firstId)
    : m_database(database), m_index(database), m_firstId(firstId), m_nextId(firstId) {}

// Finish does nothing when the thread never started or was already joined, so a caller's own
// Finish before destruction is harmless.
CCatalogAdder::~CCatalogAdder() {
    Finish();
}

// If any statement or the index fails to start, the thread is never started and Finish then
// returns at once. The index begins at firstId, the id a volume is known by in the trigram lists.
bool CCatalogAdder::Prepare() {
    if (!m_insertEntry.Prepare(m_database,
                               "INSERT INTO entries (id, parent, name, kind, size, modified, "
                               "sha256) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)") ||
        !m_index.Begin(m_firstId) ||
        !m_markPartial.Prepare(m_database, "UPDATE entries SET kind = kind | ?2 WHERE id = ?1"))
        return false;
    // The first batch is made here, and Entry writes into it without a check.
    m_batch = std::make_unique<Batch>();
    m_thread = std::thread(&CCatalogAdder::Store, this);
    return true;
}

void CCatalogAdder::Finish() {
    if (!m_thread.joinable())
        return;
    // The last, partly filled batch is queued first; m_bEnding is then set under the lock, so
    // Store sees it together with the queue.
    Hand();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnding = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

// The walk waits only when the thread is behind by more than a few batches: the memory held is
// bounded whatever the size of the volume.
void CCatalogAdder::Hand() {
    // An empty batch is not handed, so Finish after a walk that ended on a full batch queues
    // nothing more.
    if (!m_batch || (m_batch->rows.empty() && m_batch->partial.empty()))
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits while two batches are queued; the notify that Store sends after each take wakes it.
    m_changed.wait(lock, [this] { return m_waiting.size() < kBatchesWaiting; });
    m_waiting.push_back(std::move(m_batch));
    lock.unlock();
    m_changed.notify_all();
    m_batch = std::make_unique<Batch>();
}

void CCatalogAdder::Store() {
    for (;;) {
        std::unique_ptr<Batch> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_waiting.empty() || m_bEnding; });
            // m_bEnding alone does not end the loop: batches still queued are stored first.
            if (m_waiting.empty()) {
                // The lists still held are written once every row is.
                if (!m_bFailed)
                    Check(m_index.End());
                return;
            }
            batch = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
        // Wakes a Hand that is waiting for room in the queue.
        m_changed.notify_all();
        // After a failure, batches are still taken and dropped, so Hand never waits for room that
        // will not come.
        if (!m_bFailed)
            StoreBatch(*batch);
    }
}

void CCatalogAdder::StoreBatch(const Batch& batch) {
    for (const Row& row : batch.rows) {
        // The name is a view into the batch's own string and is valid while the batch is.
        const std::string_view name(batch.names.data() + row.nameAt, row.nameLength);
        m_insertEntry.BindInt(1, row.id);
        m_insertEntry.BindInt(2, row.parent);
        m_insertEntry.BindText(3, name);
        m_insertEntry.BindInt(4, row.kind);
        // A size, time or digest that was not known is stored as NULL.
        if (row.hasSize)
            m_insertEntry.BindInt(5, row.size);
        else
            m_insertEntry.BindNull(5);
        if (row.hasTime)
            m_insertEntry.BindInt(6, row.modified);
        else
            m_insertEntry.BindNull(6);
        if (row.hasDigest)
            m_insertEntry.BindBlob(7, row.digest, CSha256::kLength);
        else
            m_insertEntry.BindNull(7);
        // A failed insert or index add stops the batch, and m_bFailed then keeps Store from
        // writing later batches and from ending the index.
        m_fold.Fold(name, m_folded);
        if (!Check(m_insertEntry.Run() && m_index.Add(row.id, m_folded)))
            return;
    }
    // Partial marks follow the batch's rows. Each folder's row was stored in this batch or an
    // earlier one, so it exists when kPartial is added to its kind.
    for (int64_t folder : batch.partial) {
        if (!Check(m_markPartial.BindInt(1, folder) &&
                   m_markPartial.BindInt(2, CCatalogSchema::kPartial) && m_markPartial.Run()))
            return;
    }
}

// The old rows are told again as events, so that the comparison takes them as it takes a listing
// read back.
bool CCatalogAdder::TakeOld(int64_t oldFirst, int64_t oldLast) {
    // The old rows go into an index of their own. The comparison reads it and counts through
    // m_counts, which drops each single difference.
    m_old = std::make_unique<CListingIndex>();
    if (!CVolumeRows::Tell(m_database, oldFirst, oldLast, *m_old))
        return false;
    m_comparison = std::make_unique<CListingComparison>(*m_old, m_counts, '/');
    return true;
}

bool CCatalogAdder::Check(bool ok) {
    if (!ok)
        m_bFailed = true;
    return ok;
}

void CCatalogAdder::EnterDirectory() {
    // m_enteredNext is 0 for the listed directory itself, so its entries take parent 0. After the
    // Entry of an entered directory with id 100, it is 100, and that directory's entries then take
    // parent 100.
    m_folders.push_back(m_enteredNext);
    m_enteredNext = 0;
    if (m_comparison)
        m_comparison->EnterDirectory();
}

void CCatalogAdder::Entry(const CListedEntry& entry) {
    if (m_comparison)
        m_comparison->Entry(entry);
    // The comparison sees every entry, even after a failure. Rows are made only inside a directory
    // and only while nothing has failed.
    if (m_bFailed || m_folders.empty())
        return;
    Row row;
    // Ids run on from firstId, so the volume's rows are consecutive, as FirstId and LastId assume.
    row.id = m_nextId++;
    row.parent = m_folders.back();
    row.kind = 0;
    if (entry.isDirectory)
        row.kind |= CCatalogSchema::kDirectory;
    if (entry.isLink)
        row.kind |= CCatalogSchema::kLink;
    if (entry.entered)
        row.kind |= CCatalogSchema::kEntered;
    // A directory never gets a size, and nothing of it is added to the total.
    row.hasSize = entry.hasSize && !entry.isDirectory;
    row.size = static_cast<int64_t>(entry.size);
    if (row.hasSize)
        m_totalSize += entry.size;
    row.hasTime = entry.hasTime;
    row.modified = entry.modified.GetTime();
    // The digest is copied whatever its state, but it is bound only when the checksum was done.
    row.hasDigest = entry.checksum.state == CFileChecksum::kDone;
    std::copy(entry.checksum.digest, entry.checksum.digest + CSha256::kLength, row.digest);
    row.nameAt = m_batch->names.size();
    row.nameLength = entry.name.size();
    m_batch->names.append(entry.name);
    m_batch->rows.push_back(row);
    if (entry.isDirectory && entry.entered)
        m_enteredNext = row.id;
    // At kBatchRows the batch is handed on, which may block the walk until Store catches up.
    if (m_batch->rows.size() >= kBatchRows)
        Hand();
}

void CCatalogAdder::LeaveDirectory(bool complete) {
    if (m_comparison)
        m_comparison->LeaveDirectory(complete);
    if (m_folders.empty())
        return;
    const int64_t folder = m_folders.back();
    m_folders.pop_back();
    // Folder 0, the listed directory, has no row to mark. A partial mark rides in the current
    // batch, so it is stored after that batch's rows.
    if (!complete && folder != 0)
        m_batch->partial.push_back(folder);
}
