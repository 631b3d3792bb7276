/*
 * Forwards each writer call to two writers, first then second, with the same arguments, so one
 * walk feeds two outputs; the needs it reports are what either writer needs.
 */
#include "CTeeWriter.h"

CTeeWriter::CTeeWriter(CListingWriter& first, CListingWriter& second)
    : m_first(first), m_second(second) {}

CListingWriter::Needs CTeeWriter::GetNeeds() const {
    // A field is set when either writer sets it, so the walk looks up everything both outputs
    // show.
    const Needs a = m_first.GetNeeds(), b = m_second.GetNeeds();
    Needs needs;
    needs.sizes = a.sizes || b.sizes;
    needs.dates = a.dates || b.dates;
    needs.links = a.links || b.links;
    needs.checksums = a.checksums || b.checksums;
    return needs;
}

void CTeeWriter::Begin(const CString& root, CTime now) {
    m_first.Begin(root, now);
    m_second.Begin(root, now);
}

void CTeeWriter::EnterDirectory(const CDirectoryContents& contents) {
    m_first.EnterDirectory(contents);
    m_second.EnterDirectory(contents);
}

void CTeeWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                              bool entered) {
    m_first.Subdirectory(contents, k, path, entered);
    m_second.Subdirectory(contents, k, path, entered);
}

void CTeeWriter::EndSubdirectory(const CDirectoryContents& contents, size_t k, bool entered) {
    m_first.EndSubdirectory(contents, k, entered);
    m_second.EndSubdirectory(contents, k, entered);
}

void CTeeWriter::LeaveDirectory(const CDirectoryContents& contents) {
    m_first.LeaveDirectory(contents);
    m_second.LeaveDirectory(contents);
}

void CTeeWriter::End(const CTotals* totals) {
    // Both writers get the same totals pointer, null included.
    m_first.End(totals);
    m_second.End(totals);
}
