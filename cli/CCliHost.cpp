#include "CCliHost.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CArguments.h"
#include "CConsole.h"

namespace {

const char kStandardOutputName[] = "standard output";

// One line of standard input without its line end; false at the end of the input.
bool ReadLine(std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(stdin)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

std::string Normalized(const std::string& answer) {
    std::string result;
    for (char c : answer) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

}  // namespace

// The progress line shows only where someone watches it, and only when it cannot mix with the
// listing on the same screen.
CCliHost::CCliHost(const CCommandLine& commandLine)
    : m_commandLine(commandLine),
      m_bProgress(
          (commandLine.m_bHasOutput || commandLine.m_catalogCommand == CCommandLine::kAdd) &&
          CConsole::IsTerminal(CConsole::kError)),
      m_lineProgress(m_progressLine),
      m_counting(CSystemHost::Enumerator(), m_lineProgress) {}

// Standard output is never an existing file to ask about.
bool CCliHost::FileExists(const CString& path) {
    return m_commandLine.m_bHasOutput && CSystemHost::FileExists(path);
}

bool CCliHost::OpenOutput(CTextStream& stream, const CString& path, const char* mode) {
    if (m_bRefused || m_bDeclined)
        return false;
    const bool crlf = !m_commandLine.m_bLf;
    bool opened = m_commandLine.m_bHasOutput ? stream.Open(path, mode, crlf)
                                             : stream.OpenStandardOutput(crlf);
    if (opened)
        m_pOutput = &stream;
    return opened;
}

CDirectoryEnumerator& CCliHost::Enumerator() {
    return m_bProgress ? m_counting : CSystemHost::Enumerator();
}

void CCliHost::ShowError(const CString& text) {
    m_progressLine.Erase();
    // The refusal has been told already; the job's notice about the unopened file would only
    // repeat it. A reader that went away (a pipe closed early) wanted no more: not an error to
    // report, only a reason to stop.
    if (m_bRefused || m_bDeclined || (m_pOutput && m_pOutput->ReaderGone()))
        return;
    CConsole::Write(CConsole::kError, ("quorvel: " + text + "\n").View());
}

// Told at once, as find does, with a directory as it is usually written: without the separator
// that ends it, unless that is all there is of a root ("/", "C:\\").
void CCliHost::CannotRead(const CString& path, const CString& reason) {
    m_progressLine.Erase();
    std::string_view shown = path.View();
    if (shown.size() > 1 && shown.back() == Separator() && shown[shown.size() - 2] != ':')
        shown.remove_suffix(1);
    CConsole::Write(CConsole::kError,
                    ("quorvel: cannot read " + CString(shown) + ": " + reason + "\n").View());
}

bool CCliHost::AskYesNo(const CString& text) {
    if (m_commandLine.m_bReplace)
        return true;
    if (m_commandLine.m_bAppend)
        return false;
    if (CConsole::IsTerminal(CConsole::kInput) && CConsole::IsTerminal(CConsole::kError)) {
        const bool yes = AskOnTerminal(text);
        m_bDeclined = !yes && m_commandLine.m_options.format != ReportFormat::kText;
        return yes;
    }
    const CString notice = "quorvel: " + m_commandLine.m_strOutputFile +
                           " exists and there is no terminal to ask whether to replace it; "
                           "give --replace or --append\n";
    CConsole::Write(CConsole::kError, notice.View());
    m_bRefused = true;
    return false;
}

// The end of the input means No: the old content is kept.
bool CCliHost::AskOnTerminal(const CString& text, bool byDefault) {
    std::string answer;
    for (;;) {
        CConsole::Write(CConsole::kError, (text + (byDefault ? " [Y/n] " : " [y/N] ")).View());
        if (!ReadLine(answer)) {
            CConsole::Write(CConsole::kError, "\n");
            return false;
        }
        answer = Normalized(answer);
        if (answer.empty())
            return byDefault;
        if (answer == "y" || answer == "yes")
            return true;
        if (answer == "n" || answer == "no")
            return false;
    }
}

bool CCliHost::Cancelled() {
    return CConsole::Interrupted() || (m_stop && m_stop());
}

CString CCliHost::OutputName() const {
    return m_commandLine.m_bHasOutput ? m_commandLine.m_strOutputFile
                                      : CString(kStandardOutputName);
}

void CCliHost::EndProgress() {
    m_progressLine.Erase();
}

CTime CCliHost::Now() {
    const std::string fixed = CArguments::Environment("QUORVEL_TEST_NOW");
    if (fixed.empty())
        return CSystemHost::Now();
    return CTime(std::strtoll(fixed.c_str(), nullptr, 10));
}

void CCliHost::TellDeclined() const {
    CConsole::Write(CConsole::kError,
                    ("quorvel: nothing written; " + m_commandLine.m_strOutputFile +
                     " is left as it was (a JSON document or a web page cannot be appended to "
                     "another)\n")
                        .View());
}
