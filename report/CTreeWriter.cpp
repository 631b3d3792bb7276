/*
 * Draws the tree view with one prefix string. EnterDirectory adds four characters to the prefix
 * and LeaveDirectory removes them, so the calls must pair up in that order. File lines use the
 * prefix as it is. A subdirectory's line replaces the last four characters of the prefix with a
 * connector.
 */
#include "CTreeWriter.h"

using namespace std::string_view_literals;

namespace {

const std::string_view kBar = "|   "sv;
const std::string_view kBlank = "    "sv;

}  // namespace

CTreeWriter::CTreeWriter(CTextStream& output, const ReportOptions& options, const CString& prefix)
    : CTextWriter(output, options), m_prefix(prefix) {}

// A bar runs down beside the files only when subdirectories follow them.
void CTreeWriter::EnterDirectory(const CDirectoryContents& contents) {
    m_prefix += contents.subdirNames.IsEmpty() ? kBlank : kBar;
    WriteFileLines(m_prefix.View(), contents);
}

void CTreeWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString&, bool) {
    // kBar and kBlank are both four characters long, so this subtraction removes this level's part
    // of the prefix, whichever of the two it is.
    const size_t callerPrefix = m_prefix.GetLength() - kBar.size();
    const bool last = k + 1 == contents.subdirNames.GetCount();
    // The prefix alone gives a spacer line with the bars before each subdirectory.
    WriteLine(m_prefix.View());
    m_line.Assign(m_prefix.View().substr(0, callerPrefix));
    m_line += last ? "|___"sv : "|---"sv;
    m_line += contents.subdirNames.GetAt(contents.Subdir(k));
    AppendSubdirectoryAnnotation(m_line, contents, k);
    WriteLine(m_line.View());
    // Below the last subdirectory the bar of this level ends.
    if (last) {
        // For example, at the top the prefix "|   " becomes "    ". The lines drawn inside the
        // last subtree then have no bar on their left.
        m_prefix.Truncate(callerPrefix);
        m_prefix += kBlank;
    }
}

void CTreeWriter::LeaveDirectory(const CDirectoryContents&) {
    // Removes the four characters that EnterDirectory added, even when Subdirectory has already
    // replaced them with blanks.
    m_prefix.Truncate(m_prefix.GetLength() - kBar.size());
}
