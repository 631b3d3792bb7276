#include "CSearchWorker.h"

#include <atomic>
#include <chrono>
#include <unordered_map>

namespace {

// A batch is handed over at this many rows, or when it is this old: the list grows a few times
// a second without a message for every row.
const size_t kBatchRows = 4096;
const auto kBatchAge = std::chrono::milliseconds(100);

}  // namespace

struct CSearchWorker::Shared {
    CString catalog;
    SRWLOCK lock = SRWLOCK_INIT;
    CONDITION_VARIABLE wake = CONDITION_VARIABLE_INIT;
    // Guarded by the lock: the window to tell, null once the worker is gone; the search to run
    // next; the batches not yet taken; the tests' seam.
    HWND window = nullptr;
    bool pending = false, quit = false;
    CCatalogQuery query;
    std::vector<std::unique_ptr<CFoundBatch>> batches;
    std::function<void(uint64_t)> rowsSeam;
    // The number of the search wanted now; a search whose number is not this one stops.
    std::atomic<uint64_t> search{0};

    bool Wanted(uint64_t number) const { return search.load() == number; }
    // The window is told only when the batch is the first it has not taken.
    void Hand(std::unique_ptr<CFoundBatch> batch) {
        AcquireSRWLockExclusive(&lock);
        const bool first = batches.empty();
        batches.push_back(std::move(batch));
        if (first && window)
            PostMessageW(window, kResultsMessage, 0, 0);
        ReleaseSRWLockExclusive(&lock);
    }
};

// Takes the catalogue's results into batches, and tells it to stop once another search is wanted.
class CSearchWorker::CResults : public CCatalogResults {
public:
    CResults(Shared& shared, uint64_t search, std::function<void(uint64_t)> seam)
        : m_shared(shared), m_search(search), m_seam(std::move(seam)) {
        Renew();
    }

    void Found(const CCatalogResult& result) override {
        m_found++;
        if (m_kept >= kMaxRows) {
            Count(result.volume);
            return;
        }
        CFoundRow row;
        row.path = std::string(result.path.View());
        row.volume = Count(result.volume);
        row.isDirectory = result.isDirectory;
        row.hasSize = result.hasSize;
        row.size = result.size;
        row.hasTime = result.hasTime;
        row.modified = result.modified.GetTime();
        m_batch->rows.push_back(std::move(row));
        m_kept++;
        if (m_batch->rows.size() >= kBatchRows ||
            std::chrono::steady_clock::now() - m_started > kBatchAge)
            Flush();
    }

    bool Cancelled() override {
        if (m_seam)
            m_seam(m_found);
        return !m_shared.Wanted(m_search);
    }

    // The window knows where the volumes are now, from the drives it had asked once: a search
    // asks none, however many it makes.
    bool FindMounted(const CString&, CString&) override { return false; }

    // Hands over what is left, with how the search ended.
    void End(bool ok, const CString& problem) {
        m_batch->done = true;
        m_batch->failed = !ok;
        m_batch->problem = problem;
        m_batch->found = m_found;
        m_batch->volumesWithResults = static_cast<uint32_t>(m_indices.size());
        m_shared.Hand(std::move(m_batch));
    }

private:
    void Renew() {
        m_batch = std::make_unique<CFoundBatch>();
        m_batch->search = m_search;
        m_started = std::chrono::steady_clock::now();
    }
    void Flush() {
        m_shared.Hand(std::move(m_batch));
        Renew();
    }
    // The index of the volume in the search, given it at its first result.
    uint32_t Count(const CCatalogVolume* volume) {
        auto known = m_indices.find(volume);
        if (known != m_indices.end())
            return known->second;
        const uint32_t index = static_cast<uint32_t>(m_indices.size());
        m_indices.emplace(volume, index);
        CFoundVolume found;
        found.name = volume->name;
        found.label = volume->identity.label;
        found.serial = volume->identity.serial;
        found.root = volume->root;
        found.mountPoint = volume->identity.mountPoint;
        m_batch->volumes.push_back(found);
        return index;
    }

    Shared& m_shared;
    const uint64_t m_search;
    const std::function<void(uint64_t)> m_seam;
    std::unique_ptr<CFoundBatch> m_batch;
    std::chrono::steady_clock::time_point m_started;
    std::unordered_map<const CCatalogVolume*, uint32_t> m_indices;
    uint64_t m_found = 0, m_kept = 0;
};

CSearchWorker::CSearchWorker(HWND window, const CString& catalogPath)
    : m_pShared(std::make_shared<Shared>()) {
    m_pShared->catalog = catalogPath;
    m_pShared->window = window;
    auto* held = new std::shared_ptr<Shared>(m_pShared);
    m_hThread = CreateThread(nullptr, 0, Main, held, 0, nullptr);
    if (!m_hThread)
        delete held;
}

CSearchWorker::~CSearchWorker() {
    Shared& shared = *m_pShared;
    AcquireSRWLockExclusive(&shared.lock);
    shared.quit = true;
    shared.window = nullptr;
    shared.search++;
    ReleaseSRWLockExclusive(&shared.lock);
    WakeConditionVariable(&shared.wake);
    if (m_hThread) {
        WaitForSingleObject(m_hThread, kWaitMs);
        CloseHandle(m_hThread);
    }
}

uint64_t CSearchWorker::Start(const CCatalogQuery& query) {
    Shared& shared = *m_pShared;
    AcquireSRWLockExclusive(&shared.lock);
    const uint64_t search = ++shared.search;
    shared.query = query;
    shared.pending = true;
    ReleaseSRWLockExclusive(&shared.lock);
    WakeConditionVariable(&shared.wake);
    return search;
}

void CSearchWorker::Cancel() {
    Shared& shared = *m_pShared;
    AcquireSRWLockExclusive(&shared.lock);
    shared.search++;
    shared.pending = false;
    ReleaseSRWLockExclusive(&shared.lock);
}

std::vector<std::unique_ptr<CFoundBatch>> CSearchWorker::Take() {
    Shared& shared = *m_pShared;
    AcquireSRWLockExclusive(&shared.lock);
    std::vector<std::unique_ptr<CFoundBatch>> batches = std::move(shared.batches);
    shared.batches.clear();
    ReleaseSRWLockExclusive(&shared.lock);
    return batches;
}

void CSearchWorker::SetRowsSeam(std::function<void(uint64_t found)> seam) {
    AcquireSRWLockExclusive(&m_pShared->lock);
    m_pShared->rowsSeam = std::move(seam);
    ReleaseSRWLockExclusive(&m_pShared->lock);
}

DWORD WINAPI CSearchWorker::Main(LPVOID parameter) {
    const std::unique_ptr<std::shared_ptr<Shared>> held(
        static_cast<std::shared_ptr<Shared>*>(parameter));
    Loop(**held);
    return 0;
}

void CSearchWorker::Loop(Shared& shared) {
    AcquireSRWLockExclusive(&shared.lock);
    for (;;) {
        while (!shared.pending && !shared.quit)
            SleepConditionVariableSRW(&shared.wake, &shared.lock, INFINITE, 0);
        if (shared.quit)
            break;
        const CCatalogQuery query = shared.query;
        const uint64_t search = shared.search.load();
        shared.pending = false;
        ReleaseSRWLockExclusive(&shared.lock);
        Run(shared, search, query);
        AcquireSRWLockExclusive(&shared.lock);
    }
    shared.rowsSeam = nullptr;
    ReleaseSRWLockExclusive(&shared.lock);
}

// The catalogue is opened for each search, so that each sees the volumes as they are now. A
// search no longer wanted stops wherever it is: between rows, inside a statement, or waiting for
// another program's writing.
void CSearchWorker::Run(Shared& shared, uint64_t search, const CCatalogQuery& query) {
    AcquireSRWLockExclusive(&shared.lock);
    CResults results(shared, search, shared.rowsSeam);
    ReleaseSRWLockExclusive(&shared.lock);
    CCatalog catalog;
    const auto wanted = [&shared, search] { return shared.Wanted(search); };
    catalog.SetWaiter(wanted);
    catalog.SetStop([wanted] { return !wanted(); });
    const bool ok =
        catalog.Open(shared.catalog, CCatalog::kReadOnly) && catalog.Find(query, results);
    if (!ok && !wanted())
        return;
    results.End(ok, catalog.Problem());
}
