#pragma once

#include <windows.h>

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
// A new search, or a cancel, stops the one under way within a few milliseconds, even in the
// middle of one of SQLite's statements. What is found comes in batches a few times a second; the
// window is posted kResultsMessage when one waits, and takes them with Take. Where each volume
// is now is the window's to say: the search asks no drive.
class CSearchWorker {
public:
    static const UINT kResultsMessage = WM_APP + 3;
    // The most rows one search keeps; the others are only counted.
    static constexpr size_t kMaxRows = 200000;
    // How long the destructor waits for the thread it has told to stop.
    static const DWORD kWaitMs = 20;

    CSearchWorker(HWND window, const CString& catalogPath);
    // Stops the search under way and waits kWaitMs at most for the thread to end: one still
    // held a moment later (by a file that does not answer) ends on its own, telling nobody.
    ~CSearchWorker();
    CSearchWorker(const CSearchWorker&) = delete;
    CSearchWorker& operator=(const CSearchWorker&) = delete;

    // Starts a search, cancelling the one under way; returns its number, which its batches carry.
    uint64_t Start(const CCatalogQuery& query);
    // Cancels the search under way, if any; its batches that still come are to be dropped.
    void Cancel();
    std::vector<std::unique_ptr<CFoundBatch>> Take();

    // A seam for the tests: called on the search's thread between rows, with the number of rows
    // found so far, every thousand rows or so. Taken by each search as it starts; the thread
    // keeps its copy as long as it runs.
    void SetRowsSeam(std::function<void(uint64_t found)> seam);

private:
    struct Shared;
    class CResults;

    static DWORD WINAPI Main(LPVOID shared);
    static void Loop(Shared& shared);
    static void Run(Shared& shared, uint64_t search, const CCatalogQuery& query);

    // Kept by the worker and by its thread, whichever ends last.
    std::shared_ptr<Shared> m_pShared;
    HANDLE m_hThread = nullptr;
};
