#pragma once

#include "CCatalog.h"
#include "CCatalogPrinter.h"
#include "CString.h"

class CCliHost;
class CCommandLine;

// One of the catalogue's commands from the command line: adds volumes, searches, lists the
// volumes, forgets one, or tells the files only one volume holds; turns the outcome into the
// exit status.
class CCatalogCommand {
public:
    // As grep: 0 found (or done, for the commands that find nothing), 1 nothing found,
    // 2 trouble; an add that could not read some directories in full is incomplete, as a
    // listing is; Ctrl-C ends as it ends a listing.
    enum ExitStatus {
        kSuccess = 0,
        kNothing = 1,
        kTrouble = 2,
        kIncomplete = 3,
        kInterrupted = 130
    };

    explicit CCatalogCommand(const CCommandLine& commandLine) : m_commandLine(commandLine) {}

    int Run();

private:
    bool Open(CCatalog& catalog, CCatalog::Mode mode);
    int Add();
    int AddDirectory(CCatalog& catalog, CCliHost& host, const CString& directory);
    int AddListing(CCatalog& catalog, const CString& listing);
    void KeepNote(CCatalog& catalog, CCatalogVolume& volume);
    bool ChooseNaming(CCatalog& catalog, const CCatalogVolume& volume, const CString& operand,
                      CCatalog::Naming& naming);
    int Finish(CCatalog& catalog);
    CCatalogPrinter::Form Form() const;
    int Find();
    int OnlyOn();
    int Search(bool onlyOn);
    int Volumes();
    int Forget();
    int Rename();
    int Show();
    int CompareVolume();
    int Trouble(const CString& problem);
    void Say(const CString& line);

    const CCommandLine& m_commandLine;
    CString m_strPath;
    bool m_bToldWaiting = false;
};
