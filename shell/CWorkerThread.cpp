/*
 * Starts one thread for the given work and waits for it to end on destruction.
 */
#include "CWorkerThread.h"

CWorkerThread::CWorkerThread(std::function<void()> work)
    : m_work(std::move(work)), m_hThread(CreateThread(nullptr, 0, Main, this, 0, nullptr)) {
    if (!m_hThread)
        m_work();
}

CWorkerThread::~CWorkerThread() {
    if (!m_hThread)
        return;
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
}

DWORD WINAPI CWorkerThread::Main(LPVOID self) {
    static_cast<CWorkerThread*>(self)->m_work();
    return 0;
}
