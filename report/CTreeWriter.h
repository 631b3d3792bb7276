#pragma once

#include "CTextWriter.h"

// The tree view: each directory's content indented below its line, drawn with "|   ",
// "|---" and "|___". Every level adds four characters to the prefix of the lines below it.
class CTreeWriter : public CTextWriter {
public:
    CTreeWriter(CTextStream& output, const ReportOptions& options, const CString& prefix);

    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void LeaveDirectory(const CDirectoryContents& contents) override;

private:
    CString m_prefix;  // of the lines of the directory being written
};
