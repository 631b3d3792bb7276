#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "COutputFile.h"
#include "CString.h"

// The output text stream of a listing, buffered. Every "\n" reaches the file as CR LF (unless the
// stream was opened for LF line ends); nothing else is translated. Both platforms translate here,
// so their files are identical. A failed write is remembered, and the writer ends the stream
// with Commit, which says whether everything it wrote arrived, or with Abandon; the output file
// is all or nothing (see COutputFile).
class CTextStream {
public:
    CTextStream();
    ~CTextStream();
    CTextStream(const CTextStream&) = delete;
    CTextStream& operator=(const CTextStream&) = delete;

    // mode "w": create, or replace an existing file. mode "a+": append after the old content,
    // creating a missing file; a final end-of-file byte 0x1A of the old content is dropped.
    bool Open(const CString& path, const char* mode, bool crlf = true);
    // The same through a file object of the caller's (one whose steps can be made to fail).
    bool Open(std::unique_ptr<COutputFile> file, const CString& path, const char* mode,
              bool crlf = true);
    // Writes to the process's standard output instead of a file.
    bool OpenStandardOutput(bool crlf = true);
    bool IsOpen() const;

    // Writes text followed by "\n".
    void WriteLine(std::string_view text);
    // Writes text as it is, line breaks inside it untranslated, then the line end: for a record
    // whose fields may hold line breaks of their own.
    void WriteRecord(std::string_view text);
    // True once a write has failed.
    bool Failed() const;
    // True when the failure was a reader that went away (a closed pipe).
    bool ReaderGone() const;
    // Flushes and makes what was written the file's content; false when anything written was
    // lost, and the file is then as it was before Open.
    bool Commit();
    // Leaves the file as it was before Open. A stream that is destroyed open is abandoned.
    void Abandon();
    // The file being written.
    const COutputFile& File() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
