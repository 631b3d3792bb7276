#pragma once

#include <windows.h>

#include <cstdint>

#include "CDirectoryEnumerator.h"
#include "ReportOptions.h"

// What the program asks of the system outside its own windows: starting the editor, the help
// viewer and the browser, the clock and the Windows version. The program uses this class as it
// is; the tests derive from it to record the starts and to set the clock.
class CSystemServices {
public:
    virtual ~CSystemServices() = default;

    // Starts the program of the command line, searched for as the system does, in the current
    // directory and environment; does not wait for it. False when it did not start.
    virtual bool LaunchProcess(const char* commandLine);
    // Opens the address in the user's default browser; false when that failed.
    virtual bool OpenWebPage(const char* address);
    // Starts the help viewer; whether it started is not looked at.
    virtual void StartHelpViewer(const char* commandLine);
    // Seconds since 1970-01-01 00:00:00 UTC.
    virtual int64_t Now();
    // Fills info, whose size field is set; false on failure.
    virtual bool GetWindowsVersion(OSVERSIONINFOW& info);
    // The enumeration Display reads the folders with: the system's own, given here. The tests
    // pace it, so that a listing is still running while they watch it.
    virtual CDirectoryEnumerator& FolderReader(CDirectoryEnumerator& system) { return system; }

    // Opens a listing written, through the starts above: a web page in the user's browser, a
    // table in the program that opens tables (a spreadsheet), or in the editor where there is
    // none; text and JSON in the editor.
    void OpenListing(ReportFormat format, const CString& file);
};
