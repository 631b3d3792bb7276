#pragma once

#include <cstddef>

#include "CChecksumQueue.h"
#include "CDirectoryEnumerator.h"
#include "CFileSystem.h"
#include "CString.h"
#include "CTextStream.h"
#include "CTime.h"

// Everything a report job asks of the machine and of the user. The Windows program answers with
// message boxes, the command line with its terminal, the tests with scripted answers.
class CReportHost {
public:
    virtual ~CReportHost() = default;

    virtual CFileSystem::PathKind QueryPath(const CString& path) = 0;
    virtual bool FileExists(const CString& path) = 0;
    // The longest output path the host can open; 0 for no limit.
    virtual size_t MaxPathLength() = 0;
    // The separator that ends directory paths.
    virtual char Separator() = 0;
    virtual bool OpenOutput(CTextStream& stream, const CString& path, const char* mode) = 0;
    virtual CDirectoryEnumerator& Enumerator() = 0;
    // Takes the checksums of files for the walk, on threads of its own.
    virtual CChecksumQueue& Checksums() = 0;
    virtual CTime Now() = 0;

    // Tells the user why the job stopped, and waits until the user has read it.
    virtual void ShowError(const CString& text) = 0;
    // A directory (its path ends in the separator) could not be read in full, an entry's size and
    // date could not be looked up (the entry is listed with them unknown), or a file's content
    // could not be read for its checksum: reason says why, in the system's words. The listing
    // goes on with what was read; the host tells the user, now or once the listing is done.
    virtual void CannotRead(const CString& path, const CString& reason) = 0;
    // Asks a question whose default answer is Yes; true for Yes.
    virtual bool AskYesNo(const CString& text) = 0;
    // True once the user wants the job stopped: the walk then ends, and the output file is left
    // as it was, without a notice. Asked for every entry read, so it must be cheap; asked also
    // by the threads that take checksums, between the buffers of a file, so it must be safe to
    // ask from any thread.
    virtual bool Cancelled() { return false; }
};
