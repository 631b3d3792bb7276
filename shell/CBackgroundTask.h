#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>

// One piece of work on a thread of its own, for a window that keeps answering meanwhile: the
// window is posted the message when the work has ended. The work keeps what it uses (it holds
// its own copies and shares its result with the window), so the window never waits long for
// it: once the result is no longer wanted, the work's stop says so, and a thread still running
// a moment later (held by a file that does not answer) is left to end on its own, telling
// nobody.
class CBackgroundTask {
public:
    // The work; stop() says yes once its result is no longer wanted.
    using Work = std::function<void(const std::function<bool()>& stop)>;

    // How long the destructor waits for work it has told to stop: work that asks its stop ends
    // well within it.
    static const DWORD kWaitMs = 20;

    // Starts the work; where no thread can be made, it runs before the constructor returns.
    CBackgroundTask(HWND window, UINT message, Work work);
    // Stops the work, waits for it kWaitMs at most, and tells the window nothing more.
    ~CBackgroundTask();
    CBackgroundTask(const CBackgroundTask&) = delete;
    CBackgroundTask& operator=(const CBackgroundTask&) = delete;

    // Tells the work to stop, without waiting for it.
    void Stop();
    // True once the work has ended: what it made is the window's to read.
    bool Done() const;

private:
    struct Shared;

    static DWORD WINAPI Main(LPVOID shared);
    static void Run(Shared& shared);

    std::shared_ptr<Shared> m_pShared;
    HANDLE m_hThread = nullptr;
};
