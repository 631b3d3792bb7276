#pragma once

class CCommandLine;

// The command-line program: reads the options, runs one report job and turns its outcome into
// the exit status.
class CCliApp {
public:
    // An interrupted listing ends as a shell reports a program that Ctrl-C ended: 128 + SIGINT.
    // A listing written with entries that could not be read ends with kIncomplete. A comparison
    // ends as diff does: kSame, kDifferent, or kTrouble.
    enum ExitStatus {
        kWritten = 0,
        kFailed = 1,
        kWrongUsage = 2,
        kIncomplete = 3,
        kInterrupted = 130,
        kSame = 0,
        kDifferent = 1,
        kTrouble = 2
    };

    int Run(int argc, const char* const* argv);

private:
    int RunJob(const CCommandLine& commandLine);
    int RunComparison(const CCommandLine& commandLine);
    void TellInterrupted(const CCommandLine& commandLine);
    void ShowHelp();
    void ShowVersion();
};
