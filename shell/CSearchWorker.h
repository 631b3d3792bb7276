#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CCatalog.h"
#include "CString.h"

// A volume that results were found on, as the Find window shows and opens them.
struct CFoundVolume {
    CString name, label, serial;
    CString root;        // the directory listed, as it was then
    CString mountPoint;  // where its volume was mounted then
    CString nowRoot;     // where that directory is now, when its volume is here; else empty
};

// One entry found, kept small: a search may find hundreds of thousands.
struct CFoundRow {
    std::string path;  // inside its volume, a directory's ending in "\"
    uint32_t volume;   // the index of its volume in the search's volumes
    bool isDirectory, hasSize, hasTime;
    uint64_t size;
    int64_t modified;
};

// What a search has found since it last told the window, and at its end how it ended.
struct CFoundBatch {
    uint64_t search = 0;                // the number Start gave the search
    std::vector<CFoundVolume> volumes;  // met for the first time, in the order of their indices
    std::vector<CFoundRow> rows;
    bool done = false;
    bool failed = false;  // done, with problem saying why
    CString problem;
    uint64_t found = 0;  // done: all that matched, also those beyond the rows kept
    uint32_t volumesWithResults = 0;
};

// Searches the catalogue on a thread of its own, one search at a time, each with a catalogue it
// opens for reading: the window that starts them keeps answering however long a search takes.
// A new search, or a cancel, stops the one under way within a few milliseconds. What is found
// comes in batches a few times a second; the window is posted kResultsMessage when one waits,
// and takes them with Take.
class CSearchWorker {
public:
    static const UINT kResultsMessage = WM_APP + 3;
    // The most rows one search keeps; the others are only counted.
    static constexpr size_t kMaxRows = 200000;

    CSearchWorker(HWND window, const CString& catalogPath);
    // Cancels the search under way and waits for the thread to end.
    ~CSearchWorker();
    CSearchWorker(const CSearchWorker&) = delete;
    CSearchWorker& operator=(const CSearchWorker&) = delete;

    // Starts a search, cancelling the one under way; returns its number, which its batches carry.
    uint64_t Start(const CCatalogQuery& query);
    // Cancels the search under way, if any; its batches that still come are to be dropped.
    void Cancel();
    std::vector<std::unique_ptr<CFoundBatch>> Take();

    // A seam for the tests: called on the search's thread between rows, with the number of rows
    // found so far, every thousand rows or so.
    std::function<void(uint64_t found)> m_rowsSeam;

private:
    class CResults;

    static DWORD WINAPI Main(LPVOID self);
    void Loop();
    void Run(uint64_t search, const CCatalogQuery& query);
    void Hand(std::unique_ptr<CFoundBatch> batch);

    HWND m_hWnd;
    CString m_strCatalog;
    HANDLE m_hThread = nullptr;
    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_wake = CONDITION_VARIABLE_INIT;
    // Guarded by the lock: the search to run next, and the batches not yet taken.
    bool m_bPending = false, m_bQuit = false;
    CCatalogQuery m_query;
    std::vector<std::unique_ptr<CFoundBatch>> m_batches;
    // The number of the search wanted now; a search whose number is not this one stops.
    std::atomic<uint64_t> m_nSearch{0};
};
