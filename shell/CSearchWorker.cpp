#include "CSearchWorker.h"

#include <chrono>
#include <unordered_map>

namespace {

// A batch is handed over at this many rows, or when it is this old: the list grows a few times
// a second without a message for every row.
const size_t kBatchRows = 4096;
const auto kBatchAge = std::chrono::milliseconds(100);

}  // namespace

// Takes the catalogue's results into batches, and tells it to stop once another search is wanted.
class CSearchWorker::CResults : public CCatalogResults {
public:
    CResults(CSearchWorker& worker, uint64_t search) : m_worker(worker), m_search(search) {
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
        // Every result of a volume that is here says where: the first, met while its volume is
        // still in this batch, tells where the volume's root is now.
        CFoundVolume* volume = VolumeInBatch(row.volume);
        const std::string_view now = result.nowAt.View();
        if (volume && volume->nowRoot.IsEmpty() && now.size() >= row.path.size())
            volume->nowRoot = CString(now.substr(0, now.size() - row.path.size()));
        m_batch->rows.push_back(std::move(row));
        m_kept++;
        if (m_batch->rows.size() >= kBatchRows ||
            std::chrono::steady_clock::now() - m_started > kBatchAge)
            Flush();
    }

    bool Cancelled() override {
        if (m_worker.m_rowsSeam)
            m_worker.m_rowsSeam(m_found);
        return m_worker.m_nSearch.load() != m_search;
    }

    // Hands over what is left, with how the search ended.
    void End(bool ok, const CString& problem) {
        m_batch->done = true;
        m_batch->failed = !ok;
        m_batch->problem = problem;
        m_batch->found = m_found;
        m_batch->volumesWithResults = static_cast<uint32_t>(m_indices.size());
        m_worker.Hand(std::move(m_batch));
    }

private:
    void Renew() {
        m_batch = std::make_unique<CFoundBatch>();
        m_batch->search = m_search;
        m_started = std::chrono::steady_clock::now();
    }
    void Flush() {
        m_handed += m_batch->volumes.size();
        m_worker.Hand(std::move(m_batch));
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
    // Where the volume of that index is still in the batch being filled; null once handed over.
    CFoundVolume* VolumeInBatch(uint32_t index) {
        return index >= m_handed ? &m_batch->volumes[index - m_handed] : nullptr;
    }

    CSearchWorker& m_worker;
    const uint64_t m_search;
    std::unique_ptr<CFoundBatch> m_batch;
    std::chrono::steady_clock::time_point m_started;
    std::unordered_map<const CCatalogVolume*, uint32_t> m_indices;
    size_t m_handed = 0;  // volumes handed over in earlier batches
    uint64_t m_found = 0, m_kept = 0;
};

CSearchWorker::CSearchWorker(HWND window, const CString& catalogPath)
    : m_hWnd(window), m_strCatalog(catalogPath) {
    m_hThread = CreateThread(nullptr, 0, Main, this, 0, nullptr);
}

CSearchWorker::~CSearchWorker() {
    AcquireSRWLockExclusive(&m_lock);
    m_bQuit = true;
    m_nSearch++;
    ReleaseSRWLockExclusive(&m_lock);
    WakeConditionVariable(&m_wake);
    if (m_hThread) {
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
}

uint64_t CSearchWorker::Start(const CCatalogQuery& query) {
    AcquireSRWLockExclusive(&m_lock);
    const uint64_t search = ++m_nSearch;
    m_query = query;
    m_bPending = true;
    ReleaseSRWLockExclusive(&m_lock);
    WakeConditionVariable(&m_wake);
    return search;
}

void CSearchWorker::Cancel() {
    AcquireSRWLockExclusive(&m_lock);
    m_nSearch++;
    m_bPending = false;
    ReleaseSRWLockExclusive(&m_lock);
}

std::vector<std::unique_ptr<CFoundBatch>> CSearchWorker::Take() {
    AcquireSRWLockExclusive(&m_lock);
    std::vector<std::unique_ptr<CFoundBatch>> batches = std::move(m_batches);
    m_batches.clear();
    ReleaseSRWLockExclusive(&m_lock);
    return batches;
}

DWORD WINAPI CSearchWorker::Main(LPVOID self) {
    static_cast<CSearchWorker*>(self)->Loop();
    return 0;
}

void CSearchWorker::Loop() {
    AcquireSRWLockExclusive(&m_lock);
    for (;;) {
        while (!m_bPending && !m_bQuit) SleepConditionVariableSRW(&m_wake, &m_lock, INFINITE, 0);
        if (m_bQuit)
            break;
        const CCatalogQuery query = m_query;
        const uint64_t search = m_nSearch.load();
        m_bPending = false;
        ReleaseSRWLockExclusive(&m_lock);
        Run(search, query);
        AcquireSRWLockExclusive(&m_lock);
    }
    ReleaseSRWLockExclusive(&m_lock);
}

// The catalogue is opened for each search, so that each sees the volumes as they are now.
void CSearchWorker::Run(uint64_t search, const CCatalogQuery& query) {
    CResults results(*this, search);
    CCatalog catalog;
    // A search never waits long for another program's writing: the user can search again.
    catalog.SetWaiter([this, search] { return m_nSearch.load() == search; });
    bool ok = catalog.Open(m_strCatalog, CCatalog::kReadOnly) && catalog.Find(query, results);
    if (!ok && catalog.WasCancelled())
        return;
    results.End(ok, catalog.Problem());
}

// The window is told only when the batch is the first it has not taken.
void CSearchWorker::Hand(std::unique_ptr<CFoundBatch> batch) {
    AcquireSRWLockExclusive(&m_lock);
    const bool first = m_batches.empty();
    m_batches.push_back(std::move(batch));
    ReleaseSRWLockExclusive(&m_lock);
    if (first)
        PostMessageW(m_hWnd, kResultsMessage, 0, 0);
}
