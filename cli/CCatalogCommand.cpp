#include "CCatalogCommand.h"

#include "CCatalogListing.h"
#include "CCatalogPrinter.h"
#include "CCliHost.h"
#include "CCommandLine.h"
#include "CComparison.h"
#include "CConsole.h"
#include "CDirectoryReport.h"
#include "CEntryText.h"
#include "CJsonListingReader.h"
#include "CVolumeIdentity.h"
#include "CWalkEvents.h"

namespace {

// Passes a volume's entries on, noting whether the catalogue holds any checksum.
class CChecksumsSeen : public CListingEvents {
public:
    explicit CChecksumsSeen(CListingEvents& events) : m_events(events) {}
    void EnterDirectory() override { m_events.EnterDirectory(); }
    void Entry(const CListedEntry& entry) override {
        m_bSeen = m_bSeen || entry.checksum.state == CFileChecksum::kDone;
        m_events.Entry(entry);
    }
    void LeaveDirectory(bool complete) override { m_events.LeaveDirectory(complete); }
    bool Seen() const { return m_bSeen; }

private:
    CListingEvents& m_events;
    bool m_bSeen = false;
};

}  // namespace

int CCatalogCommand::Run() {
    // A closed pipe ends the output through a failed write rather than a signal; Ctrl-C stops an
    // add or a search between entries, leaving the catalogue as it was.
    CConsole::IgnoreBrokenPipe();
    CConsole::CatchInterrupt();
    m_strPath = m_commandLine.m_bHasCatalog ? m_commandLine.m_strCatalog : CCatalog::DefaultPath();
    if (m_strPath.IsEmpty())
        return Trouble(
            "no place for the catalogue is known (neither XDG_DATA_HOME nor HOME is "
            "set); name one with --catalog FILE");
    switch (m_commandLine.m_catalogCommand) {
        case CCommandLine::kAdd:
            return Add();
        case CCommandLine::kFind:
            return Find();
        case CCommandLine::kVolumes:
            return Volumes();
        case CCommandLine::kForget:
            return Forget();
        case CCommandLine::kOnlyOn:
            return OnlyOn();
        case CCommandLine::kRename:
            return Rename();
        case CCommandLine::kShow:
            return Show();
        case CCommandLine::kCompareVolume:
            return CompareVolume();
        case CCommandLine::kNoCatalog:
            break;
    }
    return kTrouble;
}

// A line on standard output, ended as the results' lines are.
void CCatalogCommand::Say(const CString& line) {
    CTextStream stream;
    stream.OpenStandardOutput(!m_commandLine.m_bLf);
    stream.WriteLine(line.View());
    stream.Commit();
}

int CCatalogCommand::Trouble(const CString& problem) {
    CConsole::Write(CConsole::kError, ("quorvel: " + problem + "\n").View());
    return kTrouble;
}

// While another quorvel adds to the same catalogue, this one waits for it, says so once, and
// stops waiting at Ctrl-C.
bool CCatalogCommand::Open(CCatalog& catalog, CCatalog::Mode mode) {
    catalog.SetWaiter([this, &catalog] {
        if (!m_bToldWaiting && CConsole::IsTerminal(CConsole::kError)) {
            const CString holder = catalog.Holder();
            CConsole::Write(CConsole::kError,
                            ("quorvel: waiting for " +
                             (holder.IsEmpty() ? CString("another program") : holder) +
                             " to finish with " + m_strPath + " (Ctrl-C stops waiting)\n")
                                .View());
        }
        m_bToldWaiting = true;
        return !CConsole::Interrupted();
    });
    catalog.SetNotice([](const CString& line) {
        CConsole::Write(CConsole::kError, ("quorvel: " + line + "\n").View());
    });
    if (catalog.Open(m_strPath, mode))
        return true;
    if (catalog.NoCatalogueYet())
        Trouble(catalog.Problem() + ": add a volume with --add");
    else
        Trouble(catalog.Problem());
    return false;
}

int CCatalogCommand::Add() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kWrite))
        return kTrouble;
    CCliHost host(m_commandLine);
    int status = kSuccess;
    for (const CString& operand : m_commandLine.m_operands) {
        const CFileSystem::PathKind kind = CFileSystem::QueryPath(operand);
        int added;
        if (kind == CFileSystem::kQueryFailed)
            added = Trouble(operand + ": no such directory or listing");
        else if (kind == CFileSystem::kDirectory)
            added = AddDirectory(catalog, host, operand);
        else
            added = AddListing(catalog, operand);
        if (added == kInterrupted)
            return added;
        if (added != kSuccess && status != kTrouble)
            status = added;
    }
    return status;
}

int CCatalogCommand::AddDirectory(CCatalog& catalog, CCliHost& host, const CString& directory) {
    CCatalogVolume volume;
    volume.root = CDirectoryReport::EnsureTrailingBackslash(CFileSystem::AbsolutePath(directory),
                                                            host.Separator());
    CVolumeIdentity::Query(volume.root, volume.identity);
    volume.name = m_commandLine.m_bHasName ? m_commandLine.m_strName
                                           : CCatalog::DefaultName(volume.root, volume.identity);
    volume.listed = host.Now();
    KeepNote(catalog, volume);
    CCatalog::Naming naming;
    if (!ChooseNaming(catalog, volume, directory, naming))
        return kTrouble;
    if (!catalog.Begin(volume, naming))
        return CConsole::Interrupted() ? kInterrupted : Trouble(catalog.Problem());
    // In the order of the names, so that a search tells each folder's entries in that order.
    ReportOptions options = m_commandLine.m_options;
    options.sort = ReportSort::kName;
    options.reverse = false;
    CWalkEvents events(catalog.Events(), options.checksums);
    CDirectoryReport report(host);
    // A row that cannot be stored ends the walk at once; the commit then says why.
    host.StopWhen([&catalog] { return catalog.StoreFailed(); });
    report.WalkInto(events, volume.root, options);
    host.StopWhen(nullptr);
    host.EndProgress();
    if (report.WasCancelled() && !catalog.StoreFailed()) {
        catalog.Abandon();
        CConsole::Write(CConsole::kError, ("quorvel: interrupted: nothing of " + directory +
                                           " was added; " + m_strPath + " is left as it was\n")
                                              .View());
        return kInterrupted;
    }
    const int status = Finish(catalog);
    return status == kSuccess && report.Unreadable() > 0 ? kIncomplete : status;
}

int CCatalogCommand::AddListing(CCatalog& catalog, const CString& listing) {
    CJsonListingReader reader;
    if (!reader.Open(listing))
        return Trouble(reader.Problem());
    const CListingHead& head = reader.Head();
    CCatalogVolume volume;
    // A listing records the directory it was made of and nothing of the volume: the directory
    // is what tells it apart.
    volume.root = head.directory;
    volume.name = m_commandLine.m_bHasName ? m_commandLine.m_strName
                                           : CCatalog::DefaultName(volume.root, volume.identity);
    volume.listed = head.hasGenerated ? head.generated : CTime::Now();
    KeepNote(catalog, volume);
    CCatalog::Naming naming;
    if (!ChooseNaming(catalog, volume, listing, naming))
        return kTrouble;
    if (!catalog.Begin(volume, naming))
        return CConsole::Interrupted() ? kInterrupted : Trouble(catalog.Problem());
    // A row that cannot be stored, or Ctrl-C, ends the reading at once; the commit then says why
    // the rows could not be stored.
    reader.StopWhen([&catalog] { return catalog.StoreFailed() || CConsole::Interrupted(); });
    const bool read = reader.Read(catalog.Events());
    if (!read && reader.Stopped() && catalog.StoreFailed())
        return Finish(catalog);
    if (!read && !CConsole::Interrupted()) {
        catalog.Abandon();
        return Trouble(reader.Problem() + "; nothing of it was added");
    }
    if (CConsole::Interrupted()) {
        catalog.Abandon();
        CConsole::Write(CConsole::kError, ("quorvel: interrupted: nothing of " + listing +
                                           " was added; " + m_strPath + " is left as it was\n")
                                              .View());
        return kInterrupted;
    }
    return Finish(catalog);
}

// A volume listed again keeps its note unless a new one is given.
void CCatalogCommand::KeepNote(CCatalog& catalog, CCatalogVolume& volume) {
    volume.note = m_commandLine.m_strNote;
    const CCatalogVolume* before = catalog.FindSame(volume);
    if (!m_commandLine.m_bHasNote && before)
        volume.note = before->note;
}

// The name a volume gets from the catalogue unless the user gives one. A name given that another
// volume has replaces it only when the user says so: with --replace, or on the terminal.
bool CCatalogCommand::ChooseNaming(CCatalog& catalog, const CCatalogVolume& volume,
                                   const CString& operand, CCatalog::Naming& naming) {
    naming = !m_commandLine.m_bHasName  ? CCatalog::kDefaultName
             : m_commandLine.m_bReplace ? CCatalog::kReplaceName
                                        : CCatalog::kGivenName;
    const CCatalogVolume* rival =
        naming == CCatalog::kGivenName ? catalog.FindRival(volume) : nullptr;
    if (!rival)
        return true;
    const CString question =
        volume.name + " is the name of another volume (" + rival->Description() + ")";
    if (!CConsole::IsTerminal(CConsole::kInput) || !CConsole::IsTerminal(CConsole::kError)) {
        Trouble(question + " in " + m_strPath + "; nothing of " + operand +
                " was added: give --replace to replace it, or another --name");
        return false;
    }
    if (!CCliHost::AskOnTerminal("quorvel: " + question + ". Replace it?", false)) {
        Trouble("nothing of " + operand + " was added; " + m_strPath + " is left as it was");
        return false;
    }
    naming = CCatalog::kReplaceName;
    return true;
}

// "NAME: 3 added, 1 removed, 2 changed, 40 unchanged", counted as a comparison counts; a new
// volume tells how many entries it has, and why it has not the name it would have had.
int CCatalogCommand::Finish(CCatalog& catalog) {
    CCatalogChanges changes;
    if (!catalog.Commit(changes))
        return Trouble(catalog.Problem());
    CString line = changes.name + ": ";
    if (changes.replaced) {
        line += CString(std::to_string(changes.added)) + " added, " +
                CString(std::to_string(changes.removed)) + " removed, " +
                CString(std::to_string(changes.changed)) + " changed, " +
                CString(std::to_string(changes.unchanged)) + " unchanged";
    } else {
        line += "new volume, ";
        CEntryText::AppendCount(line, changes.added, "entry", "entries");
    }
    if (!changes.taken.IsEmpty())
        line += " (another volume is named " + changes.taken + ")";
    if (!changes.displaced.IsEmpty())
        line += " (replaces the other volume of that name: " + changes.displaced + ")";
    Say(line);
    return kSuccess;
}

CCatalogPrinter::Form CCatalogCommand::Form() const {
    if (m_commandLine.m_options.format == ReportFormat::kCsv)
        return CCatalogPrinter::kCsv;
    return m_commandLine.m_options.format == ReportFormat::kJson ? CCatalogPrinter::kJson
                                                                 : CCatalogPrinter::kText;
}

int CCatalogCommand::Find() {
    return Search(false);
}

int CCatalogCommand::OnlyOn() {
    return Search(true);
}

// The results go out as they are found; a search that fails or is cancelled ends what was
// written so far, and says why after it.
int CCatalogCommand::Search(bool onlyOn) {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kReadOnly))
        return kTrouble;
    CTextStream stream;
    stream.OpenStandardOutput(!m_commandLine.m_bLf);
    CCatalogPrinter printer(stream, Form());
    printer.Begin();
    const bool done = onlyOn ? catalog.OnlyOn(m_commandLine.m_strVolume, printer)
                             : catalog.Find(m_commandLine.m_query, printer);
    if (catalog.WasCancelled()) {
        stream.Commit();
        CConsole::Write(CConsole::kError, "quorvel: interrupted: the search was cancelled\n");
        return kInterrupted;
    }
    if (!done) {
        stream.Commit();
        return Trouble(catalog.Problem());
    }
    printer.End();
    if (!stream.Commit() && !stream.ReaderGone())
        return Trouble("standard output can not be written!");
    return printer.Count() > 0 ? kSuccess : kNothing;
}

int CCatalogCommand::Volumes() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kReadOnly))
        return kTrouble;
    const std::vector<CCatalogVolume>& volumes = catalog.Volumes();
    if (!catalog.Problem().IsEmpty())
        return Trouble(catalog.Problem());
    CTextStream stream;
    stream.OpenStandardOutput(!m_commandLine.m_bLf);
    CCatalogPrinter printer(stream, Form());
    printer.Volumes(volumes);
    if (!stream.Commit() && !stream.ReaderGone())
        return Trouble("standard output can not be written!");
    return kSuccess;
}

int CCatalogCommand::Forget() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kWrite))
        return kTrouble;
    if (!catalog.Forget(m_commandLine.m_strVolume))
        return Trouble(catalog.Problem());
    Say(m_commandLine.m_strVolume + ": forgotten");
    return kSuccess;
}

int CCatalogCommand::Rename() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kWrite))
        return Trouble(catalog.Problem());
    if (!catalog.Rename(m_commandLine.m_strVolume, m_commandLine.m_strNewName))
        return Trouble(catalog.Problem());
    Say(m_commandLine.m_strVolume + ": renamed to " + m_commandLine.m_strNewName);
    return kSuccess;
}

// A volume shown is a listing: it ends as a listing ends, except that a volume or folder the
// catalogue does not hold is trouble, as with the catalogue's other commands.
int CCatalogCommand::Show() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kReadOnly))
        return kTrouble;
    CCliHost host(m_commandLine);
    CCatalogListing listing(catalog, host);
    const bool written = m_commandLine.m_strVolume.IsEmpty()
                             ? listing.WriteAll(m_commandLine.m_options, host.OutputName())
                             : listing.Write(m_commandLine.m_strVolume, m_commandLine.m_strFolder,
                                             m_commandLine.m_options, host.OutputName());
    host.EndProgress();
    if (listing.WasCancelled()) {
        CConsole::Write(CConsole::kError, "quorvel: interrupted: the listing was cancelled\n");
        return kInterrupted;
    }
    if (!listing.Problem().IsEmpty())
        return Trouble(listing.Problem());
    if (host.Refused())
        return kTrouble;
    if (host.Declined()) {
        CConsole::Write(CConsole::kError,
                        ("quorvel: nothing written; " + m_commandLine.m_strOutputFile +
                         " is left as it was (a JSON document or a web page cannot be appended "
                         "to another)\n")
                            .View());
        return kNothing;
    }
    if (!written)
        return kNothing;
    return listing.Unreadable() > 0 ? kIncomplete : kSuccess;
}

// The volume as the catalogue holds it is the old side; the folder (by default the volume's
// root, where it was listed) is walked with -L and -I as given, and with checksums when the
// volume holds some.
int CCatalogCommand::CompareVolume() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kReadOnly))
        return kTrouble;
    const CCatalogVolume* volume = catalog.FindVolume(m_commandLine.m_strVolume);
    if (!volume)
        return Trouble(catalog.Problem().IsEmpty()
                           ? "no volume named " + m_commandLine.m_strVolume + " in " + m_strPath
                           : catalog.Problem());
    CListingIndex index;
    CChecksumsSeen seen(index);
    if (!catalog.Tell(*volume, seen, [] { return CConsole::Interrupted(); })) {
        if (!catalog.WasCancelled())
            return Trouble(catalog.Problem());
        CConsole::Write(CConsole::kError, "quorvel: interrupted: the comparison was cancelled\n");
        return kInterrupted;
    }
    ReportOptions options;
    options.excludes = m_commandLine.m_options.excludes;
    options.maxDepth = m_commandLine.m_options.maxDepth;
    options.checksums = seen.Seen();
    const CString directory =
        m_commandLine.m_strDirectory.IsEmpty() ? volume->root : m_commandLine.m_strDirectory;
    CCliHost host(m_commandLine);
    CComparison comparison(host);
    const CComparison::Outcome outcome =
        comparison.Run(index, "@" + volume->name, options, directory,
                       m_commandLine.m_options.format, host.OutputName());
    if (comparison.WasCancelled()) {
        CConsole::Write(CConsole::kError, "quorvel: interrupted: the comparison was cancelled\n");
        return kInterrupted;
    }
    if (outcome == CComparison::kTrouble)
        return kTrouble;
    return outcome == CComparison::kDifferent ? kNothing : kSuccess;
}
