#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "CBackgroundTask.h"
#include "CString.h"
#include "CSystemServices.h"
#include "CWnd.h"
#include "ReportOptions.h"

// Writes the listing of a volume of the catalogue, or of the folder that holds one of its
// entries, for a window that keeps answering: the catalogue is read on a thread of its own, the
// replace question and the listing's notices are shown by the window's thread as Display shows
// them (the window answers CWorkerHost::kCallMessage), and the window is posted the message when
// the work has ended. Finish then opens the listing as Display does, or tells why there is none.
// Destroyed before the end, it stops the work and waits for it no longer than a moment.
class CCatalogShow {
public:
    // What the listing is written with: the main window's settings as they stand when Show is
    // chosen.
    struct Settings {
        ReportOptions options;
        CString outputFile;
    };
    // Gives the settings as they stand now.
    using SettingsSource = std::function<Settings()>;

    // entry: a path inside the volume, whose folder is listed; empty for the whole volume.
    CCatalogShow(HWND window, UINT message, CSystemServices& services, const CString& catalogPath,
                 const Settings& settings, const CString& volume, const CString& entry);

    // True once the work has ended: Finish may be called.
    bool Done() const { return m_task.Done(); }
    // Opens the listing written; else tells the problem in a notice owned by window, naming the
    // volume or the file. Nothing when the user left an existing file alone.
    void Finish(const CWnd& window);

private:
    struct Outcome {
        bool written = false;
        CString problem;
    };

    static void Work(Outcome& outcome, HWND window, CSystemServices& services,
                     const CString& catalogPath, const Settings& settings, const CString& volume,
                     const CString& entry, const std::function<bool()>& stop);

    CSystemServices& m_services;
    Settings m_settings;
    std::shared_ptr<Outcome> m_pOutcome;
    CBackgroundTask m_task;
};
