/*
 * Runs a background task that opens the catalogue read-only, writes the listing of a volume or of
 * an entry's folder, and records in a shared Outcome whether the listing was written and any
 * problem. The lambda captures copies of the paths and the settings, plus a shared_ptr to Outcome.
 * Finish is meant to be called on the window's thread once Done is true.
 */
#include "CCatalogShow.h"

#include "CCatalog.h"
#include "CCatalogListing.h"
#include "CListingProgress.h"
#include "CWorkerHost.h"

// m_pOutcome is declared before m_task, so it already exists when the lambda copies it.
CCatalogShow::CCatalogShow(HWND window, UINT message, CSystemServices& services,
                           const CString& catalogPath, const Settings& settings,
                           const CString& volume, const CString& entry)
    : m_services(services),
      m_settings(settings),
      m_pOutcome(std::make_shared<Outcome>()),
      m_task(window, message,
             [outcome = m_pOutcome, window, &services, catalogPath, settings, volume,
              entry](const std::function<bool()>& stop) {
                 Work(*outcome, window, services, catalogPath, settings, volume, entry, stop);
             }) {}

// The work keeps its own copies: the window may be gone before it ends.
void CCatalogShow::Work(Outcome& outcome, HWND window, CSystemServices& services,
                        const CString& catalogPath, const Settings& settings, const CString& volume,
                        const CString& entry, const std::function<bool()>& stop) {
    CListingProgress progress;
    CWorkerHost host(window, progress, services);
    // A page or a document cannot take another listing at its end.
    host.AllowAppend(settings.options.format == ReportFormat::kText);
    host.StopWhen(stop);
    CCatalog catalog;
    // While the catalogue is held elsewhere, the wait goes on only until the work is told to stop.
    catalog.SetWaiter([&stop] { return !stop(); });
    catalog.SetStop(stop);
    if (!catalog.Open(catalogPath, CCatalog::kReadOnly)) {
        outcome.problem = catalog.Problem();
        return;
    }
    CCatalogListing listing(catalog, host);
    // An empty entry asks for the whole volume, so no volume is looked up.
    const CCatalogVolume* found = entry.IsEmpty() ? nullptr : catalog.FindVolume(volume);
    if (found) {
        CCatalogResult result;
        result.volume = found;
        result.path = entry;
        outcome.written = listing.WriteFolderOf(result, settings.options, settings.outputFile);
    } else {
        // Also a volume forgotten since the search: the listing says there is none such.
        outcome.written = listing.Write(volume, CString(), settings.options, settings.outputFile);
    }
    // Work that was told to stop counts as not written, even if the listing was completed, so
    // Finish does not open it.
    outcome.written = outcome.written && !stop();
    outcome.problem = listing.Problem();
}

void CCatalogShow::Finish(const CWnd& window) {
    // When nothing was written and there is no problem, nothing is shown.
    if (m_pOutcome->written)
        m_services.OpenListing(m_settings.options.format, m_settings.outputFile);
    else if (!m_pOutcome->problem.IsEmpty())
        window.MessageBox(m_pOutcome->problem, "Error", MB_OK | MB_ICONWARNING);
}
