#pragma once

class CCommandLine;

// The command-line program: reads the options, runs one report job and turns its outcome into
// the exit status.
class CCliApp {
public:
    // An interrupted listing ends as a shell reports a program that Ctrl-C ended: 128 + SIGINT.
    // A listing that is written but could not read some directories in full says so with
    // kIncomplete, so that a script does not take it for a complete one.
    enum ExitStatus {
        kWritten = 0,
        kFailed = 1,
        kWrongUsage = 2,
        kIncomplete = 3,
        kInterrupted = 130
    };

    int Run(int argc, const char* const* argv);

private:
    int RunJob(const CCommandLine& commandLine);
    void TellInterrupted(const CCommandLine& commandLine);
    void ShowHelp();
    void ShowVersion();
};
