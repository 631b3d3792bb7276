#pragma once

#include <windows.h>

#include <functional>

#include "CCountingEnumerator.h"
#include "CListingProgress.h"
#include "CShellHost.h"
#include "CSystemServices.h"

// The report job's host while the job runs on a worker thread: the notices and the replace
// question are shown by the window's own thread, exactly as the dialog program shows them
// otherwise, while the worker waits; the walk's progress goes to a CListingProgress, whose
// cancel stops the job.
class CWorkerHost : public CShellHost {
public:
    // Sent to the window to run a function on its thread: lParam points to a
    // std::function<void()>. The window must answer it by calling the function.
    static const UINT kCallMessage = WM_APP + 1;

    CWorkerHost(HWND window, CListingProgress& progress, CSystemServices& services);

    CDirectoryEnumerator& Enumerator() override;
    // The user's cancel, or what StopWhen asks.
    bool Cancelled() override;
    // Stops the walk also when stop says so (the catalogue cannot store what it is told); asked
    // from any thread, as Cancelled is.
    void StopWhen(std::function<bool()> stop) { m_stop = std::move(stop); }
    void ShowError(const CString& text) override;
    bool AskYesNo(const CString& text) override;

private:
    void OnWindowThread(const std::function<void()>& call);

    HWND m_hWnd;
    CListingProgress& m_progress;
    CCountingEnumerator m_counting;
    std::function<bool()> m_stop;
};
