/*
 * Writes each directory's files, four blanks in, as the walk enters it, and each subdirectory's
 * full path and annotation after a line of four blanks; leaving a directory writes nothing.
 */
#include "CListWriter.h"

using namespace std::string_view_literals;

namespace {

const std::string_view kIndent = "    "sv;

}  // namespace

void CListWriter::EnterDirectory(const CDirectoryContents& contents) {
    WriteFileLines(kIndent, contents);
}

void CListWriter::Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                               bool) {
    WriteLine(kIndent);
    m_line.Assign(path.View());
    AppendSubdirectoryAnnotation(m_line, contents, k);
    WriteLine(m_line.View());
}
