#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "CString.h"
#include "CTime.h"

// The file a listing goes to, from opening to the end, all or nothing: until Commit, whatever
// the path held before stays as it was, and Abandon (or a failed Commit) leaves it so.
// - A missing file is created under its own name; abandoned, it is removed again.
// - An existing file is replaced: the listing is written to a temporary file beside it, named
//   ".NAME.quorvel-tmp-XXXXXX", which takes the old file's place in one rename once it is
//   complete and on disk. A run killed half-way leaves the old file and that temporary one.
//   The new file keeps what the old one had as far as the system lets us give it: on POSIX its
//   permission bits, its extended attributes (its access control list among them), and its
//   owner and group where the process may set them (a group that cannot be kept takes the
//   group's bits with it); on Windows its attributes, security and
//   creation time.
// - A symbolic link at the path stays a link: the file at the end of its chain is written,
//   replaced beside itself or, on POSIX, when the link dangles, made new there.
// - Appending writes after the old content; abandoned, the file is cut back to its old length,
//   with the end-of-file byte 0x1A that was dropped on opening put back.
// - A device, a pipe or standard output is written as it is: nothing there can be taken back.
// Bytes are written as they are, without any translation.
class COutputFile {
public:
    COutputFile();
    // Abandons what was not committed.
    virtual ~COutputFile();
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;

    // Opens path for a new listing; with append, the listing goes after the old content, whose
    // final end-of-file byte 0x1A is dropped. Never waits for a reader of a named pipe.
    bool Open(const CString& path, bool append);
    // The process's standard output.
    void OpenStandardOutput();
    bool IsOpen() const;

    // Writes all of data; false on failure.
    bool Write(const char* data, size_t length);
    // True when the last failure was a reader that went away (a closed pipe).
    bool ReaderGone() const;

    // Ends the writing and makes what was written the file's content. False when that could
    // not be done; the file is then as it was before Open.
    bool Commit();
    // Ends the writing and leaves the file as it was before Open.
    void Abandon();
    // Why the last Commit failed, in the system's words; empty when it did not, or when the
    // system gave no reason.
    const CString& Failure() const { return m_strFailure; }
    // Where the old file was left when a failed replacement could not put it back under its own
    // name (Windows moves it aside on the way); empty when it is in its place.
    const CString& LeftBehind() const { return m_strLeftBehind; }

    // While an existing file is being replaced, its directory holds both the old file and the
    // replacement; a listing of that directory is to show the file once, as it will be.
    bool IsReplacing() const;
    // The file names, without directory, of the output and of its replacement.
    std::string_view FileName() const;
    std::string_view ReplacementName() const;
    // Whether path names the replacement being written, or the file it replaces.
    bool IsReplacement(const CString& path) const;
    bool IsReplaced(const CString& path) const;
    // The length and last-write time of the replacement as written so far.
    bool ReplacementState(uint64_t& length, CTime& lastWrite) const;

protected:
    // The steps that reach the system, each one call's worth. A test derives from this class to
    // make any of them fail. CloseFile lets go of the file even when it reports a failure.
    virtual bool WriteBytes(const char* data, size_t length);
    virtual bool SyncFile();
    virtual bool CloseFile();
    // Puts the complete replacement in the old file's place: on Windows through
    // ReplaceKeepingAttributes, or the plain rename where the volume does not support that.
    virtual bool MoveIntoPlace();
    // Windows' one call that puts the replacement in the old file's place and carries the old
    // file's attributes, security and creation time over, the old file going to backup on the
    // way; the reason of a failure in GetLastError. MoveIntoPlace leaves the reason of its
    // failure as the last error, and sets m_strLeftBehind when the old file stays at backup. POSIX
    // has none: there the replacement is given the old file's mode and owner when it is made.
    virtual bool ReplaceKeepingAttributes(const CString& backup);

private:
    enum Kind {
        kClosed,
        kInPlace,      // a device, a pipe, standard output
        kCreated,      // a new file under its own name
        kReplacement,  // a temporary file beside the file it is to replace
        kAppended,     // an existing file, written after its old content
    };

    bool OpenNew(const CString& path);
    bool OpenReplacement(const CString& path);
    bool OpenAppend(const CString& path);
    bool CreateReplacement();
    CString ReplacementPath(unsigned attempt) const;
    void Undo(Kind kind);
    void CutBack();
    static size_t NameStart(const CString& path);

    Kind m_kind = kClosed;
    bool m_bWriteFailed = false;
    int m_nWriteError = 0;  // what the failed write left
    CString m_strFailure;
    CString m_strLeftBehind;
    CString m_strPath;
    CString m_strReplacement;
    struct Impl;  // the platform's handle and what it remembers of the old file
    std::unique_ptr<Impl> m_impl;
};
