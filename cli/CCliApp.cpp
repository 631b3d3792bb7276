/*
 * Turns the command line into one action and the process exit status. Run parses the arguments,
 * answers help and version itself, hands catalogue commands to CCatalogCommand, and otherwise runs
 * either a comparison or a directory listing. The listing and comparison paths each set up the
 * console, build a CCliHost from the parsed command line and give it to the job. Afterwards they
 * query the job and the host to choose the status, so the order of those checks decides which
 * status wins when several apply.
 */
#include "CCliApp.h"

#include <cstdio>

#include "CCatalogCommand.h"
#include "CCliHost.h"
#include "CCommandLine.h"
#include "CConsole.h"
#include "CComparison.h"
#include "CDirectoryReport.h"

namespace {

// The help text that ShowHelp writes unchanged. No code reads it or builds it from the parser, so
// the options and exit statuses it describes must be kept in step with the code by hand.
const char kHelp[] =
    "Usage: quorvel [OPTIONS] [DIRECTORY]\n"
    "  or:  quorvel --compare OLD|@VOLUME [DIRECTORY|NEW]\n"
    "  or:  quorvel --add [--name NAME] [--note TEXT] [--checksum] DIRECTORY|LISTING.json...\n"
    "  or:  quorvel --find PATTERN [FILTERS]\n"
    "  or:  quorvel --volumes | --forget VOLUME | --only-on VOLUME | --rename VOLUME NEW\n"
    "  or:  quorvel --show [OPTIONS] [VOLUME [PATH]]\n"
    "Write a listing of DIRECTORY (the current directory when none is named) and everything\n"
    "below it. As plain text (the default): a header block with the date, the time and the\n"
    "directory, then one line per file and directory. Lines end in CR LF.\n"
    "\n"
    "  -t, --tree            draw the listing as a tree, with \"|---\" and \"|___\"\n"
    "  -l, --list            write each directory's path with its files indented below it\n"
    "                        (the default)\n"
    "  -s, --size            add each file's size in bytes\n"
    "  -d, --date            add each file's and directory's last-write date (MM/DD/YY)\n"
    "      --totals          begin each directory's annotation with the number of files\n"
    "                        below it and the sum of their sizes, at any depth; end the\n"
    "                        listing with the totals of the whole tree\n"
    "  -L, --max-depth N     list N levels, the directory's own content being level 1;\n"
    "                        directories on level N are listed but not entered\n"
    "  -I, --exclude GLOB    leave out every entry whose name matches GLOB (\"*\", \"?\",\n"
    "                        \"[...]\"): not listed, not entered, not counted; may be given\n"
    "                        more than once\n"
    "      --sort=none|name|size|date\n"
    "                        order each directory's files and, after them, its\n"
    "                        subdirectories: as the file system gives them (the default),\n"
    "                        by name (byte order), size (largest first; directories by\n"
    "                        their totals, else by name) or date (newest first); ties by name\n"
    "  -r, --reverse         reverse that order\n"
    "      --format=text|json|html|csv\n"
    "                        the listing as text (the default), as one JSON document with\n"
    "                        every field, as one HTML page whose folders open and close and\n"
    "                        whose names can be searched, or as CSV: one record per entry\n"
    "                        (path,type,size,modified,sha256,error), UTF-8; the\n"
    "                        catalogue's --find, --only-on and --volumes write theirs\n"
    "      --checksum        add each regular file's SHA-256 (JSON, HTML and CSV)\n"
    "      --compare OLD     compare the JSON listing OLD with DIRECTORY, walked again with\n"
    "                        the options OLD records, or with the listing NEW; one line per\n"
    "                        difference: \"+ PATH\" added, \"- PATH\" removed, \"~ PATH  WHAT\"\n"
    "                        changed (type, size, date, content), then a summary line;\n"
    "                        with --format=json, one JSON document; with --format=csv,\n"
    "                        one record per difference\n"
    "                        OLD may be @VOLUME, a volume of the catalogue: DIRECTORY (by\n"
    "                        default the volume's root) is walked with -L and -I as given,\n"
    "                        and with checksums when the volume holds them\n"
    "  -o, --output FILE     write the listing to FILE; without it, to standard output\n"
    "      --replace         if FILE exists, replace it without asking; with --add, replace\n"
    "                        the other volume that has the name given with --name\n"
    "      --append          if FILE exists, append the new listing after it (text only)\n"
    "      --lf              end lines with LF instead of CR LF\n"
    "\n"
    "The catalogue (one file of every volume added: drives, discs, shares):\n"
    "      --add             walk each DIRECTORY (or read each JSON LISTING of quorvel) and\n"
    "                        store it as a volume; the same volume added before (the same\n"
    "                        serial or UUID and folder, else the same folder) is replaced in\n"
    "                        one step, keeps its name, and what changed is told as --compare\n"
    "                        counts it: \"NAME: N added, N removed, N changed, N unchanged\"\n"
    "      --name NAME       the volume's name; else the file system's label, else the\n"
    "                        directory's own name, made free when another volume has it:\n"
    "                        \"photos (2)\". A NAME another volume has is asked about on the\n"
    "                        terminal; without one, nothing is added (status 2), unless\n"
    "                        with --replace\n"
    "      --note TEXT       a note kept with the volume (kept when it is added again)\n"
    "      --find PATTERN    every entry of every volume whose name matches: one line each\n"
    "                        with the volume, the path inside it, the size and the date, and\n"
    "                        where it is now when the volume is mounted; with \"*\", \"?\" or\n"
    "                        \"[\" a glob on the whole name, else a part of the name. Case,\n"
    "                        accents and the composed or decomposed form of a letter are\n"
    "                        ignored, in every script\n"
    "      --match-accents   accents count: \"cafe\" no longer finds \"Café\"\n"
    "      --min-size N, --max-size N\n"
    "                        files of at least, at most N bytes (K, M, G: units of 1024)\n"
    "      --newer DATE, --older DATE\n"
    "                        entries changed on or after, before DATE (YYYY-MM-DD, local)\n"
    "      --on VOLUME       search that volume only\n"
    "      --type file|dir   files only, directories only\n"
    "      --volumes         one line per volume: name, label, serial or UUID, root, date\n"
    "                        listed, entries, total size, free space then, note\n"
    "      --forget VOLUME   remove the volume from the catalogue\n"
    "      --rename VOLUME   give VOLUME the name NEW that follows it, unless another volume\n"
    "                        has it\n"
    "      --only-on VOLUME  the files of VOLUME that no other volume holds: the same\n"
    "                        checksum where both have one, else the same name and size\n"
    "      --show            write the listing of VOLUME, or of the folder PATH inside it,\n"
    "                        from the catalogue, with a listing's options and output: as\n"
    "                        a walk of the same tree wrote it when the volume was added,\n"
    "                        with the date and time of the add and the root as it was\n"
    "                        listed; what the catalogue does not hold is unknown (\"?\", no\n"
    "                        checksum); --sort=none keeps the catalogue's order (by\n"
    "                        name). Without VOLUME, every volume as a folder of one\n"
    "                        listing, its label, serial or UUID, free space then and note\n"
    "                        beside its name (--format=html: one page searching them all)\n"
    "      --catalog FILE    the catalogue to use; by default catalog.db in\n"
    "                        $XDG_DATA_HOME/quorvel (else ~/.local/share/quorvel), on\n"
    "                        Windows in %LOCALAPPDATA%\\Nembrant\\Quorvel\n"
    "The results of --find and --only-on, and the list of --volumes, are text, or with\n"
    "--format=json or --format=csv, JSON or CSV.\n"
    "\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "If FILE exists and neither --replace nor --append is given, quorvel asks on the\n"
    "terminal whether to replace it: Enter or \"y\" replaces it, \"n\" appends the new listing\n"
    "after the old one (JSON and HTML: \"n\" leaves FILE as it was, writes nothing, status 1).\n"
    "With no terminal to ask on, it leaves FILE as it is and exits with\n"
    "status 2. While the listing is written to FILE, a terminal shows how far it has come.\n"
    "\n"
    "Ctrl-C stops the listing: FILE is then left exactly as it was before (a new FILE is not\n"
    "made, a replaced or appended one keeps its old content).\n"
    "\n"
    "A directory that cannot be read in full (no permission, an I/O error half way) is\n"
    "listed with what could be read, and named on standard error as it is met:\n"
    "\"quorvel: cannot read DIR: REASON\". In JSON such a directory carries \"error\", in HTML\n"
    "its row says so, in CSV its record's error field; the text listing's lines stay as\n"
    "they are. The listing is then incomplete: written, but some directories could not be\n"
    "read in full.\n"
    "\n"
    "A file that cannot be read for its checksum (--checksum) is named the same way, has\n"
    "\"error\" in place of its checksum, and makes the listing incomplete too; so does an\n"
    "entry whose size and date cannot be looked up (a folder that may be read but not\n"
    "searched): its name is listed with \"?\" for them (JSON: null and \"error\"), and\n"
    "--compare takes them as unknown, not as changed.\n"
    "With --compare, the exit status is that of diff: 0 no difference, 1 differences, 2\n"
    "trouble (OLD or NEW refused as not a listing of quorvel, cut off, or of an unknown\n"
    "layout; something unreadable).\n"
    "\n"
    "\n"
    "The catalogue is one SQLite file. An --add that is interrupted (Ctrl-C, a kill) or\n"
    "finds the disk full leaves it exactly as it was; two at once both land, the second\n"
    "waiting for the first. A file that is not a catalogue, is damaged or of a newer version\n"
    "is refused, never changed. A catalogue on a read-only medium can still be searched.\n"
    "--find and --only-on end as grep does: 0 found, 1 nothing found, 2 trouble.\n"
    "\n"
    "Exit status: 0 complete, 1 failed, 2 wrong usage, 3 incomplete, 130 interrupted.\n";

}  // namespace

// Returns the exit status for the caller to pass on. When parsing fails, the parser's message goes
// to standard error with a pointer to --help, and the run ends with kWrongUsage before any action
// starts.
int CCliApp::Run(int argc, const char* const* argv) {
    CCommandLine commandLine;
    if (!commandLine.Parse(argc, argv)) {
        CConsole::Write(CConsole::kError,
                        ("quorvel: " + commandLine.m_strError + "; see 'quorvel --help'\n").View());
        return kWrongUsage;
    }
    // Help and version write to standard output and end with kWritten. Only kListing falls through
    // to the work below.
    switch (commandLine.m_action) {
        case CCommandLine::kHelp:
            ShowHelp();
            return kWritten;
        case CCommandLine::kVersion:
            ShowVersion();
            return kWritten;
        case CCommandLine::kListing:
            break;
    }
    // A catalogue command is checked before --compare. When both are set, the catalogue command
    // runs and the comparison flag is never looked at.
    if (commandLine.m_catalogCommand != CCommandLine::kNoCatalog)
        return CCatalogCommand(commandLine).Run();
    // Anything that is neither a catalogue command nor a comparison is a directory listing.
    return commandLine.m_bCompare ? RunComparison(commandLine) : RunJob(commandLine);
}

// Runs one directory listing and turns its result, together with the host's record of any refusal
// or decline, into a single exit status.
int CCliApp::RunJob(const CCommandLine& commandLine) {
    // A closed pipe ends the listing through a failed write, which the job notices, rather than
    // through a signal that would end the process on the spot.
    CConsole::IgnoreBrokenPipe();
    // This is set up before the host and the report exist, so a Ctrl-C during the walk is seen
    // through CConsole::Interrupted, which the host's Cancelled polls.
    CConsole::CatchInterrupt();
    // The host decides where the output goes, whether to ask before replacing an existing file,
    // and whether a progress line is shown. The report does all its work through it.
    CCliHost host(commandLine);
    CDirectoryReport report(host);
    // Either the file given for output or the words "standard output", given to the report as the
    // name of its output.
    report.m_strOutputFile = host.OutputName();
    const bool written = report.Run(commandLine.m_strDirectory, commandLine.m_options);
    // The progress line is erased before any message below is written, so a notice never lands on
    // top of it.
    host.EndProgress();
    // Cancellation is checked first, so an interrupted run returns kInterrupted even if it also
    // wrote nothing or read some directories only in part.
    if (report.WasCancelled()) {
        TellInterrupted(commandLine);
        return kInterrupted;
    }
    // The host already wrote the reason on standard error when it found no terminal to ask on, so
    // only the status is returned here.
    if (host.Refused())
        return kWrongUsage;
    // The user answered no for a JSON or HTML output, which cannot be appended to. The job opened
    // nothing, so the message says the file is untouched and the run counts as failed.
    if (host.Declined()) {
        CConsole::Write(CConsole::kError,
                        ("quorvel: nothing written; " + commandLine.m_strOutputFile +
                         " is left as it was (a JSON document or a web page cannot be appended "
                         "to another)\n")
                            .View());
        return kFailed;
    }
    // A listing that was not written, for any reason other than those above, ends with kFailed.
    if (!written)
        return kFailed;
    // A written listing counts as incomplete when at least one directory or file could not be
    // read. For example, a single unreadable folder turns status 0 into 3.
    return report.Unreadable() > 0 ? kIncomplete : kWritten;
}

// Compares an old listing with a directory or a new listing. It uses the same console setup as
// RunJob, so a closed pipe or a Ctrl-C is noticed by the job rather than ending the process.
int CCliApp::RunComparison(const CCommandLine& commandLine) {
    CConsole::IgnoreBrokenPipe();
    CConsole::CatchInterrupt();
    CCliHost host(commandLine);
    CComparison comparison(host);
    const CComparison::Outcome outcome =
        comparison.Run(commandLine.m_strOldListing, commandLine.m_strDirectory,
                       commandLine.m_options.format, host.OutputName());
    // As in RunJob, cancellation is checked before the outcome, so an interrupted comparison never
    // reports a difference.
    if (comparison.WasCancelled()) {
        CConsole::Write(CConsole::kError, "quorvel: interrupted: the comparison was cancelled\n");
        return kInterrupted;
    }
    // The three outcomes map one to one onto the statuses the help text gives for --compare:
    // trouble, differences found, or none.
    if (outcome == CComparison::kTrouble)
        return kTrouble;
    return outcome == CComparison::kDifferent ? kDifferent : kSame;
}

// For example, with directory "photos" and output file out.txt, this writes "quorvel: interrupted:
// the listing of photos was cancelled; out.txt is left as it was". The file is named only when one
// was given.
void CCliApp::TellInterrupted(const CCommandLine& commandLine) {
    CString text = "quorvel: interrupted: the listing of " + commandLine.m_strDirectory;
    if (commandLine.m_bHasOutput)
        text += " was cancelled; " + commandLine.m_strOutputFile + " is left as it was\n";
    else
        text += " was cancelled\n";
    CConsole::Write(CConsole::kError, text.View());
}

// Written with fputs straight to standard output, not through CConsole. Because fputs does no
// formatting, any '%' in the text is printed as it is.
void CCliApp::ShowHelp() {
    std::fputs(kHelp, stdout);
}

// QUORVEL_VERSION must expand to a string literal, since it is joined to the literals around it at
// compile time.
void CCliApp::ShowVersion() {
    std::fputs("quorvel " QUORVEL_VERSION "\n", stdout);
}
