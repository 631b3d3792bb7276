/*
 * Begins a volume in a catalogue opened for writing, gives the walk a writer on it, then commits
 * or abandons that volume and words the result. Writer is null until Begin succeeds; once it has,
 * Finish closes the catalogue on every path, and Summary has text only after a commit.
 */
#include "CVolumeAdder.h"

#include "CEntryText.h"

CVolumeAdder::CVolumeAdder(const CString& catalogPath, std::function<bool()> waiting)
    : m_strPath(catalogPath) {
    m_catalog.SetWaiter(std::move(waiting));
}

CVolumeAdder::~CVolumeAdder() = default;

bool CVolumeAdder::Begin(const CString& folder, bool checksums) {
    if (m_strPath.IsEmpty()) {
        m_strProblem =
            "The catalogue has no place: the folder of the user's local application "
            "data is not known.";
        return false;
    }
    // Cleared first, so nothing of an earlier Begin carries into this volume.
    m_volume = CCatalogVolume();
    if (!CVolumeIdentity::Query(folder, m_volume.identity)) {
        m_strProblem = folder + " cannot be asked which volume it lies on.";
        return false;
    }
    m_volume.root = folder;
    // The root always ends in a backslash: "D:\Photos" becomes "D:\Photos\".
    if (m_volume.root.IsEmpty() || m_volume.root.GetAt(m_volume.root.GetLength() - 1) != '\\')
        m_volume.root += '\\';
    m_volume.name = CCatalog::DefaultName(m_volume.root, m_volume.identity);
    m_volume.listed = CTime::Now();
    if (!m_catalog.Open(m_strPath, CCatalog::kWrite) || !m_catalog.Begin(m_volume)) {
        m_strProblem = m_catalog.Problem();
        // Closed on failure, so nothing stays open after a false return.
        m_catalog.Close();
        return false;
    }
    m_pEvents = std::make_unique<CWalkEvents>(m_catalog.Events(), checksums);
    return true;
}

bool CVolumeAdder::Finish(bool written) {
    // Begin did not get this far: true only when no problem was recorded, so a failed Begin also
    // fails here.
    if (!m_pEvents)
        return m_strProblem.IsEmpty();
    m_pEvents.reset();
    // A walk stopped as its entries could not be stored: the commit fails and says why.
    m_bStoreFailed = m_catalog.StoreFailed();
    if (!written && !m_bStoreFailed) {
        m_catalog.Abandon();
        m_catalog.Close();
        return true;
    }
    m_bCommitted = m_catalog.Commit(m_changes);
    if (!m_bCommitted)
        m_strProblem = m_catalog.Problem();
    m_catalog.Close();
    return m_bCommitted;
}

CString CVolumeAdder::Summary() const {
    if (!m_bCommitted)
        return CString();
    CString text;
    std::string_view mount = m_volume.identity.mountPoint.View();
    // A mount point "D:\" becomes "D:", giving a summary such as "D: BACKUP-2011: ...".
    if (!mount.empty() && (mount.back() == '\\' || mount.back() == '/'))
        mount.remove_suffix(1);
    if (!mount.empty())
        text = CString(mount) + " ";
    text += m_changes.name + ": " + ChangesText(m_changes);
    if (!m_changes.taken.IsEmpty())
        text += " (another volume is named " + m_changes.taken + ")";
    return text;
}

// What did not change is said of a volume listed before; nothing else that is none.
CString CVolumeAdder::ChangesText(const CCatalogChanges& changes) {
    CString text;
    auto part = [&text](uint64_t count, const char* what, bool always) {
        if (count == 0 && !always)
            return;
        if (!text.IsEmpty())
            text += ", ";
        text += CEntryText::FormatSizeText(count) + " " + what;
    };
    // For a new volume the added count is said even when zero; for a replaced one the unchanged
    // count is; every other zero count is left out, so a new empty volume reads "0 added".
    part(changes.added, "added", !changes.replaced);
    part(changes.removed, "removed", false);
    part(changes.changed, "changed", false);
    part(changes.unchanged, "unchanged", changes.replaced);
    return text;
}
