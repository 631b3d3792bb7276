/*
 * Compares an old listing with a new side, which is either a folder walked afresh or a second
 * listing. The first Run reads the old listing into an index and passes on the excludes, depth and
 * checksum setting it records, so that the walk sees what the listing saw. The second Run reads
 * the new side, writes the differences through a writer chosen by format, and turns cancellation,
 * faults and counts into an outcome.
 */
#include "CComparison.h"

#include <memory>

#include "CDifferenceCsv.h"
#include "CDifferenceJson.h"
#include "CDifferenceText.h"
#include "CDirectoryReport.h"
#include "CJsonListingReader.h"
#include "CListingComparison.h"
#include "CListingIndex.h"
#include "CWalkEvents.h"

namespace {

// Reads a listing to its end for nothing but its faults.
class CNoEvents : public CListingEvents {
public:
    void EnterDirectory() override {}
    void Entry(const CListedEntry&) override {}
    void LeaveDirectory(bool) override {}
};

}  // namespace

CComparison::Outcome CComparison::Run(const CString& oldListing, const CString& newSide,
                                      ReportFormat format, const CString& output) {
    m_bCancelled = false;
    CJsonListingReader oldReader;
    CListingIndex index;
    if (!oldReader.Open(oldListing) || !oldReader.Read(index)) {
        m_host.ShowError(oldReader.Problem());
        return kTrouble;
    }
    // The walk sees what the listing saw.
    const CListingHead& head = oldReader.Head();
    ReportOptions options;
    options.excludes = head.excludes;
    options.maxDepth = head.maxDepth;
    options.checksums = head.checksums;
    return Run(index, oldListing, options, newSide, format, output);
}

CComparison::Outcome CComparison::Run(CListingIndex& index, const CString& oldListing,
                                      const ReportOptions& walkOptions, const CString& newSide,
                                      ReportFormat format, const CString& output) {
    m_bCancelled = false;
    const CFileSystem::PathKind kind = m_host.QueryPath(newSide);
    if (kind == CFileSystem::kQueryFailed) {
        m_host.ShowError(newSide + " occurs error!");
        return kTrouble;
    }
    const bool walking = kind == CFileSystem::kDirectory;
    CJsonListingReader newReader;
    if (!walking) {
        CNoEvents nothing;
        // The second listing is read once to its end with events that do nothing, so that its
        // faults show before the output is opened, and then it is opened again so that the real
        // read starts at its beginning.
        if (!newReader.Open(newSide) || !newReader.Read(nothing) || !newReader.Open(newSide)) {
            m_host.ShowError(newReader.Problem());
            return kTrouble;
        }
    }

    CTextStream stream;
    if (!m_host.OpenOutput(stream, output, "w")) {
        m_host.ShowError(output + " can not be opened!");
        return kTrouble;
    }
    std::unique_ptr<CDifferenceWriter> writer;
    if (format == ReportFormat::kJson)
        writer = std::make_unique<CDifferenceJson>(stream);
    else if (format == ReportFormat::kCsv)
        writer = std::make_unique<CDifferenceCsv>(stream);
    else
        writer = std::make_unique<CDifferenceText>(stream);
    // A walked folder is named with a trailing separator, both in the report's heading and as the
    // root that the walk starts from.
    const CString newShown =
        walking ? CDirectoryReport::EnsureTrailingBackslash(newSide, m_host.Separator()) : newSide;
    writer->Begin(oldListing, newShown);
    CListingComparison comparison(index, *writer, m_host.Separator());
    bool trouble = false;
    if (walking) {
        // In the order of names, so that the differences come in the same order wherever the
        // folder lies.
        ReportOptions options = walkOptions;
        options.sort = ReportSort::kName;
        CWalkEvents events(comparison, options.checksums);
        CDirectoryReport report(m_host);
        report.WalkInto(events, newShown, options);
        m_bCancelled = report.WasCancelled();
        // Each was told as the walk met it.
        trouble = report.Unreadable() > 0;
    } else if (!newReader.Read(comparison)) {
        m_host.ShowError(newReader.Problem());
        trouble = true;
    }
    // A cancelled run abandons the stream, so that the output file is left as it was and nothing
    // from the partial comparison is kept.
    if (m_bCancelled) {
        stream.Abandon();
        return kTrouble;
    }
    writer->End(comparison.Counts());
    if (!comparison.Complete()) {
        m_host.ShowError(oldListing + " could not be kept for the comparison");
        trouble = true;
    }
    if (!walking && comparison.UnreadableDirectories() > 0) {
        m_host.ShowError(newSide + ": " +
                         CString(std::to_string(comparison.UnreadableDirectories())) +
                         " directories could not be read in full when it was made; what they "
                         "lacked was not taken for removed");
        trouble = true;
    }
    // The commit comes after every problem has been told, so a run with trouble still writes the
    // differences it found; only a failed commit returns at once.
    if (!stream.Commit()) {
        m_host.ShowError(output + " can not be written!");
        return kTrouble;
    }
    if (trouble)
        return kTrouble;
    const CDifferenceCounts& counts = comparison.Counts();
    // Trouble wins over differences; otherwise a single added, removed or changed entry, such as
    // counts 0, 0, 1, gives kDifferent.
    return counts.added + counts.removed + counts.changed > 0 ? kDifferent : kSame;
}
