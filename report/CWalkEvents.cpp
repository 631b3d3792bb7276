/*
 * Turns the directory contents that a walk delivers into CListingEvents calls. EnterDirectory
 * sends one Entry per file and Subdirectory one Entry per subdirectory. LeaveDirectory passes on
 * whether the directory was read without failure. A single CListedEntry member is reset and
 * refilled for every entry.
 */
#include "CWalkEvents.h"

CWalkEvents::CWalkEvents(CListingEvents& events, bool checksums)
    : m_events(events), m_bChecksums(checksums) {}

CListingWriter::Needs CWalkEvents::GetNeeds() const {
    Needs needs;
    // Sizes, dates and links are always requested, because listings are compared on them;
    // checksums are requested only when asked for.
    needs.sizes = needs.dates = needs.links = true;
    needs.checksums = m_bChecksums;
    return needs;
}

void CWalkEvents::EnterDirectory(const CDirectoryContents& contents) {
    m_events.EnterDirectory();
    for (size_t i = 0; i < contents.fileNames.GetCount(); i++) {
        const size_t f = contents.File(i);
        m_entry = CListedEntry();
        m_entry.name = contents.fileNames.GetAt(f);
        m_entry.isLink = contents.fileIsLink[f];
        // What could not be looked up is unknown, never a change.
        const bool known = contents.FileFailure(f).empty();
        m_entry.hasSize = known;
        // Size and date are copied even when they are unknown; hasSize and hasTime tell the
        // receiver whether to trust them.
        m_entry.size = contents.fileSizes[f];
        m_entry.hasTime = known;
        m_entry.modified = contents.fileDates[f];
        // The checksum vector is empty when checksums were not gathered, and then the entry keeps
        // its default checksum.
        if (!contents.fileChecksums.empty())
            m_entry.checksum = contents.fileChecksums[f];
        m_events.Entry(m_entry);
    }
}

void CWalkEvents::Subdirectory(const CDirectoryContents& contents, size_t k, const CString&,
                               bool entered) {
    const size_t s = contents.Subdir(k);
    // A subdirectory entry carries no size; only its date and whether it was entered.
    m_entry = CListedEntry();
    m_entry.name = contents.subdirNames.GetAt(s);
    m_entry.isDirectory = true;
    m_entry.isLink = contents.subdirIsLink[s];
    m_entry.hasTime = contents.SubdirFailure(s).empty();
    m_entry.modified = contents.subdirDates[s];
    m_entry.entered = entered;
    m_events.Entry(m_entry);
}

void CWalkEvents::LeaveDirectory(const CDirectoryContents& contents) {
    // True when the directory was read without failure.
    m_events.LeaveDirectory(contents.failure.IsEmpty());
}
