#include "CCatalogCommand.h"

#include "CCatalogPrinter.h"
#include "CCliHost.h"
#include "CCommandLine.h"
#include "CConsole.h"
#include "CDirectoryReport.h"
#include "CEntryText.h"
#include "CJsonListingReader.h"
#include "CVolumeIdentity.h"
#include "CWalkEvents.h"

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
    catalog.SetWaiter([this] {
        if (!m_bToldWaiting && CConsole::IsTerminal(CConsole::kError))
            CConsole::Write(CConsole::kError, ("quorvel: waiting for another program to finish "
                                               "with " +
                                               m_strPath + "\n")
                                                  .View());
        m_bToldWaiting = true;
        return !CConsole::Interrupted();
    });
    catalog.SetNotice([](const CString& line) {
        CConsole::Write(CConsole::kError, ("quorvel: " + line + "\n").View());
    });
    return catalog.Open(m_strPath, mode);
}

int CCatalogCommand::Add() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kWrite))
        return Trouble(catalog.Problem());
    CCliHost host(m_commandLine);
    int status = kDone;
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
        if (added != kDone && status != kTrouble)
            status = added;
    }
    return status;
}

// The last part of a path, whichever separator it uses: a listing made on the other host
// names its directory with that host's separator.
CString CCatalogCommand::VolumeName(std::string_view path) const {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    const size_t last = path.find_last_of("/\\");
    const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
    return CString(name.empty() || name.back() == ':' ? path : name);
}

int CCatalogCommand::AddDirectory(CCatalog& catalog, CCliHost& host, const CString& directory) {
    CCatalogVolume volume;
    volume.root = CDirectoryReport::EnsureTrailingBackslash(CFileSystem::AbsolutePath(directory),
                                                            host.Separator());
    CVolumeIdentity::Query(volume.root, volume.identity);
    volume.name = m_commandLine.m_bHasName           ? m_commandLine.m_strName
                  : !volume.identity.label.IsEmpty() ? volume.identity.label
                                                     : VolumeName(directory.View());
    volume.listed = host.Now();
    KeepNote(catalog, volume);
    if (!catalog.Begin(volume))
        return CConsole::Interrupted() ? kInterrupted : Trouble(catalog.Problem());
    // In the order of the names, so that a search tells each folder's entries in that order.
    ReportOptions options = m_commandLine.m_options;
    options.sort = ReportSort::kName;
    options.reverse = false;
    CWalkEvents events(catalog.Events(), options.checksums);
    CDirectoryReport report(host);
    report.WalkInto(events, volume.root, options);
    host.EndProgress();
    if (report.WasCancelled()) {
        catalog.Abandon();
        CConsole::Write(CConsole::kError, ("quorvel: interrupted: nothing of " + directory +
                                           " was added; " + m_strPath + " is left as it was\n")
                                              .View());
        return kInterrupted;
    }
    const int status = Finish(catalog, volume.name);
    return status == kDone && report.Unreadable() > 0 ? kIncomplete : status;
}

int CCatalogCommand::AddListing(CCatalog& catalog, const CString& listing) {
    CJsonListingReader reader;
    if (!reader.Open(listing))
        return Trouble(reader.Problem());
    const CListingHead& head = reader.Head();
    CCatalogVolume volume;
    volume.root = head.directory;
    volume.name =
        m_commandLine.m_bHasName ? m_commandLine.m_strName : VolumeName(head.directory.View());
    volume.listed = head.hasGenerated ? head.generated : CTime::Now();
    KeepNote(catalog, volume);
    if (!catalog.Begin(volume))
        return CConsole::Interrupted() ? kInterrupted : Trouble(catalog.Problem());
    // Ctrl-C while the listing is read is answered once it has been read, or has ended.
    const bool read = reader.Read(catalog.Events());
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
    return Finish(catalog, volume.name);
}

// A volume listed again keeps its note unless a new one is given.
void CCatalogCommand::KeepNote(CCatalog& catalog, CCatalogVolume& volume) {
    volume.note = m_commandLine.m_strNote;
    const CCatalogVolume* before = catalog.FindVolume(volume.name);
    if (!m_commandLine.m_bHasNote && before)
        volume.note = before->note;
}

// "NAME: 3 added, 1 removed, 2 changed, 40 unchanged", counted as a comparison counts; a new
// volume tells how many entries it has.
int CCatalogCommand::Finish(CCatalog& catalog, const CString& name) {
    CCatalogChanges changes;
    if (!catalog.Commit(changes))
        return Trouble(catalog.Problem());
    CString line = name + ": ";
    if (changes.replaced) {
        line += CString(std::to_string(changes.added)) + " added, " +
                CString(std::to_string(changes.removed)) + " removed, " +
                CString(std::to_string(changes.changed)) + " changed, " +
                CString(std::to_string(changes.unchanged)) + " unchanged";
    } else {
        line += "new volume, ";
        CEntryText::AppendCount(line, changes.added, "entry", "entries");
    }
    Say(line);
    return kDone;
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
        return Trouble(catalog.Problem());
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
    return printer.Count() > 0 ? kFound : kNothing;
}

int CCatalogCommand::Volumes() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kReadOnly))
        return Trouble(catalog.Problem());
    const std::vector<CCatalogVolume>& volumes = catalog.Volumes();
    if (!catalog.Problem().IsEmpty())
        return Trouble(catalog.Problem());
    CTextStream stream;
    stream.OpenStandardOutput(!m_commandLine.m_bLf);
    CCatalogPrinter printer(stream, Form());
    printer.Volumes(volumes);
    if (!stream.Commit() && !stream.ReaderGone())
        return Trouble("standard output can not be written!");
    return kDone;
}

int CCatalogCommand::Forget() {
    CCatalog catalog;
    if (!Open(catalog, CCatalog::kWrite))
        return Trouble(catalog.Problem());
    if (!catalog.Forget(m_commandLine.m_strVolume))
        return Trouble(catalog.Problem());
    Say(m_commandLine.m_strVolume + ": forgotten");
    return kDone;
}
