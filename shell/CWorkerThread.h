#pragma once

#include <windows.h>

#include <functional>

// Runs one piece of work on a thread of its own. Where no thread can be made, the work runs on
// the caller's thread before the constructor returns.
class CWorkerThread {
public:
    explicit CWorkerThread(std::function<void()> work);
    // Waits for the work to end.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Signalled once the work has ended; null when it ran on the caller's thread.
    HANDLE Handle() const { return m_hThread; }

private:
    static DWORD WINAPI Main(LPVOID self);

    std::function<void()> m_work;
    HANDLE m_hThread;
};
