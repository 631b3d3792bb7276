#pragma once

#include "CTextWriter.h"

// The list view: every directory's full path at the left margin, its files indented by four
// blanks below it, whatever the depth.
class CListWriter : public CTextWriter {
public:
    using CTextWriter::CTextWriter;

    void EnterDirectory(const CDirectoryContents& contents) override;
    void Subdirectory(const CDirectoryContents& contents, size_t k, const CString& path,
                      bool entered) override;
    void LeaveDirectory(const CDirectoryContents&) override {}
};
