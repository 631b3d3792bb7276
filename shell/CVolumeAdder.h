#pragma once

#include <functional>
#include <memory>

#include "CCatalog.h"
#include "CListingWriter.h"
#include "CString.h"
#include "CWalkEvents.h"

// Keeps what one Display lists in the catalogue, as the volume the folder lies on, with the rules
// of the command line's --add: the same volume listed before is refreshed and keeps its name; a
// new one is named by the file system's label, else by the folder's own name, and gets a free
// name ("Photos (2)") when another volume has that one. The worker that writes the listing begins
// it, lets the listing's walk tell its writer, and finishes it: a listing that was not written
// (cancelled, refused, failed) leaves the catalogue as it was.
class CVolumeAdder {
public:
    // waiting: asked while another program writes to the catalogue whether to wait on.
    CVolumeAdder(const CString& catalogPath, std::function<bool()> waiting);
    ~CVolumeAdder();

    // Opens the catalogue and begins the volume of folder; false with Problem().
    bool Begin(const CString& folder, bool checksums);
    // What the walk tells; null unless Begin succeeded.
    CListingWriter* Writer() { return m_pEvents.get(); }
    // True once the catalogue cannot store what the walk tells: the walk is best stopped, and
    // Finish then says why. Safe to ask from any thread.
    bool StoreFailed() const { return m_bStoreFailed || m_catalog.StoreFailed(); }
    // Commits the volume when the listing was written, else leaves the catalogue as it was;
    // false with Problem() when it had begun or was to be committed and could not be, or the
    // catalogue could not store the walk's entries.
    bool Finish(bool written);

    // Why the volume could not be added, naming the catalogue; empty when it was.
    const CString& Problem() const { return m_strProblem; }
    // What the catalogue now knows of the volume: "D: BACKUP-2011: 12 added, 3 removed, 40,102
    // unchanged", and "(another volume is named BACKUP-2011)" after a name chosen for it; empty
    // until it was committed.
    CString Summary() const;

    // The changes as the summary counts them.
    static CString ChangesText(const CCatalogChanges& changes);

private:
    CString m_strPath;
    CCatalog m_catalog;
    CCatalogVolume m_volume;
    std::unique_ptr<CWalkEvents> m_pEvents;
    CCatalogChanges m_changes;
    bool m_bCommitted = false;
    bool m_bStoreFailed = false;  // kept once Finish has ended the catalogue's add
    CString m_strProblem;
};
