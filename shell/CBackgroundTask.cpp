/*
 * A task and its thread share one Shared block through shared_ptr, so whichever ends last frees
 * it. Run does the work, then takes the lock, sets done and posts the message only if a window is
 * still recorded. The destructor clears the window under the same lock, so no message can arrive
 * after the task has been destroyed.
 */
#include "CBackgroundTask.h"

// Kept by the task and by its thread, whichever ends last.
struct CBackgroundTask::Shared {
    Work work;
    UINT message = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    // Guarded by the lock: the window to tell, null once nobody waits for the work.
    SRWLOCK lock = SRWLOCK_INIT;
    HWND window = nullptr;
};

CBackgroundTask::CBackgroundTask(HWND window, UINT message, Work work)
    : m_pShared(std::make_shared<Shared>()) {
    m_pShared->work = std::move(work);
    m_pShared->message = message;
    m_pShared->window = window;
    // A heap copy of the pointer is the thread's share. Main takes ownership of it, and it is
    // deleted here when no thread could be made.
    auto* held = new std::shared_ptr<Shared>(m_pShared);
    m_hThread = CreateThread(nullptr, 0, Main, held, 0, nullptr);
    if (m_hThread)
        return;
    delete held;
    // Without a thread, the work runs right here and posts its message before the constructor
    // returns.
    Run(*m_pShared);
}

CBackgroundTask::~CBackgroundTask() {
    Stop();
    AcquireSRWLockExclusive(&m_pShared->lock);
    m_pShared->window = nullptr;
    ReleaseSRWLockExclusive(&m_pShared->lock);
    if (m_hThread) {
        // The wait is at most kWaitMs. A thread still running after that keeps Shared alive
        // through its own copy.
        WaitForSingleObject(m_hThread, kWaitMs);
        CloseHandle(m_hThread);
    }
}

void CBackgroundTask::Stop() {
    m_pShared->stop = true;
}

bool CBackgroundTask::Done() const {
    return m_pShared->done;
}

DWORD WINAPI CBackgroundTask::Main(LPVOID parameter) {
    // The unique_ptr frees the heap copy when Main returns, which drops the thread's share.
    const std::unique_ptr<std::shared_ptr<Shared>> held(
        static_cast<std::shared_ptr<Shared>*>(parameter));
    Run(**held);
    return 0;
}

void CBackgroundTask::Run(Shared& shared) {
    shared.work([&shared] { return shared.stop.load(); });
    AcquireSRWLockExclusive(&shared.lock);
    shared.done = true;
    if (shared.window)
        PostMessageW(shared.window, shared.message, 0, 0);
    ReleaseSRWLockExclusive(&shared.lock);
}
