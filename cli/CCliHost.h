#pragma once

#include <functional>

#include "CCommandLine.h"
#include "CCountingEnumerator.h"
#include "CLineProgress.h"
#include "CProgressLine.h"
#include "CSystemHost.h"

// The report host of the command line: notices go to standard error, the replace question is
// answered by the options or asked on the terminal, and the listing goes to the output file or
// to standard output.
class CCliHost : public CSystemHost {
public:
    explicit CCliHost(const CCommandLine& commandLine);

    bool FileExists(const CString& path) override;
    bool OpenOutput(CTextStream& stream, const CString& path, const char* mode) override;
    CDirectoryEnumerator& Enumerator() override;
    void ShowError(const CString& text) override;
    // Tells on standard error which directory or file could not be read, as the walk meets it.
    void CannotRead(const CString& path, const CString& reason) override;
    bool AskYesNo(const CString& text) override;
    // Ctrl-C, or on POSIX a request to terminate, or what StopWhen asks.
    bool Cancelled() override;
    // The clock, unless QUORVEL_TEST_NOW gives the seconds since 1970 (UTC) to use instead: a
    // seam for the tests, so that a listing and the add of the same tree carry the same time.
    CTime Now() override;
    // Stops the walk also when stop says so (the catalogue cannot store what it is told); asked
    // from any thread, as Cancelled is.
    void StopWhen(std::function<bool()> stop) { m_stop = std::move(stop); }

    // The name the job uses for its output: the file, or "standard output".
    CString OutputName() const;
    // Erases the progress line once the job has ended.
    void EndProgress();
    // True when an existing file was neither to be replaced nor appended to, and no one could
    // be asked: the job then opened nothing.
    bool Refused() const { return m_bRefused; }
    // True when the user answered No for a JSON document or a web page, which cannot be appended
    // to another: the job then opened nothing, and the file is as it was.
    bool Declined() const { return m_bDeclined; }
    // Asks on the terminal until the answer is yes or no; Enter alone means byDefault, the end
    // of the input No. Only where standard input and error are a terminal.
    static bool AskOnTerminal(const CString& text, bool byDefault = true);

private:
    const CCommandLine& m_commandLine;
    bool m_bProgress;
    bool m_bRefused = false;
    bool m_bDeclined = false;
    // The stream the job opened; only looked at while the job runs.
    const CTextStream* m_pOutput = nullptr;
    CProgressLine m_progressLine;
    CLineProgress m_lineProgress;
    CCountingEnumerator m_counting;
    std::function<bool()> m_stop;
};
