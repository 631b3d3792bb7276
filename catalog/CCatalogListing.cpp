/*
 * Writes a listing from the catalogue instead of from a disk. Write or WriteAll has the catalogue
 * tell one volume, or every volume, into a listing index. Run then wraps that index in a
 * CCatalogEnumerator and gives the report job a CCatalogHost. That host takes the tree, separator,
 * checksums and time from the catalogue, and passes output, errors, questions and cancelling to
 * the real host. Each public call first clears the problem, the cancel flag and the unreadable
 * count.
 */
#include "CCatalogListing.h"

#include <deque>

#include "CCatalogEnumerator.h"
#include "CDirectoryReport.h"
#include "CEntryText.h"
#include "CListingIndex.h"

namespace {

// Hands back the checksums the catalogue holds, in the order the walk asks for them; no file is
// read.
class CStoredChecksums : public CChecksumQueue {
public:
    explicit CStoredChecksums(CCatalogEnumerator& enumerator)
        : CChecksumQueue(1), m_enumerator(enumerator) {}

    // Nothing is read, so there is nothing to stop.
    void StopWhen(std::function<bool()>) override {}
    void Add(const CString& path) override { m_queued.push_back(m_enumerator.Checksum(path)); }
    // Take expects an Add before it, and the reason is always empty because no read can fail.
    CFileChecksum Take(CString& reason) override {
        reason.Empty();
        const CFileChecksum checksum = m_queued.front();
        m_queued.pop_front();
        return checksum;
    }
    void Finish() override { m_queued.clear(); }

private:
    CCatalogEnumerator& m_enumerator;
    std::deque<CFileChecksum> m_queued;
};

// The host of the report job: the tree is the catalogue's, at the time of the add; the output
// and the user are the real host's.
class CCatalogHost : public CReportHost {
public:
    CCatalogHost(CReportHost& host, CCatalogEnumerator& enumerator, CTime listed)
        : m_host(host), m_enumerator(enumerator), m_checksums(enumerator), m_listed(listed) {}

    CFileSystem::PathKind QueryPath(const CString& path) override {
        // Only paths the enumerator has registered count as directories; any other path is
        // reported as not one.
        return m_enumerator.Knows(path) ? CFileSystem::kDirectory : CFileSystem::kNotDirectory;
    }
    bool FileExists(const CString& path) override { return m_host.FileExists(path); }
    size_t MaxPathLength() override { return m_host.MaxPathLength(); }
    char Separator() override { return m_enumerator.Separator(); }
    bool OpenOutput(CTextStream& stream, const CString& path, const char* mode) override {
        return m_host.OpenOutput(stream, path, mode);
    }
    CDirectoryEnumerator& Enumerator() override { return m_enumerator; }
    CChecksumQueue& Checksums() override { return m_checksums; }
    // The add's time stands for now, so the header shows when the volume was listed.
    CTime Now() override { return m_listed; }
    void ShowError(const CString& text) override { m_host.ShowError(text); }
    void CannotRead(const CString& path, const CString& reason) override {
        m_host.CannotRead(path, reason);
    }
    bool AskYesNo(const CString& text) override { return m_host.AskYesNo(text); }
    bool Cancelled() override { return m_host.Cancelled(); }

private:
    CReportHost& m_host;
    CCatalogEnumerator& m_enumerator;
    CStoredChecksums m_checksums;
    CTime m_listed;
};

}  // namespace

bool CCatalogListing::Fail(const CString& text) {
    m_problem = text;
    return false;
}

bool CCatalogListing::Write(const CString& volume, const CString& folder,
                            const ReportOptions& options, const CString& output) {
    m_problem.Empty();
    m_bCancelled = false;
    m_nUnreadable = 0;
    const CCatalogVolume* found = m_catalog.FindVolume(volume);
    if (!found)
        return Fail(m_catalog.Problem().IsEmpty()
                        ? "no volume named " + volume + " in " + m_catalog.Path()
                        : m_catalog.Problem());
    return Write(*found, folder, options, output);
}

bool CCatalogListing::Write(const CCatalogVolume& volume, const CString& folder,
                            const ReportOptions& options, const CString& output) {
    // These are cleared again because this overload is also called directly and by WriteFolderOf.
    m_problem.Empty();
    m_bCancelled = false;
    m_nUnreadable = 0;
    CListingIndex index;
    if (!m_catalog.Tell(volume, index, [this] { return m_host.Cancelled(); })) {
        m_bCancelled = m_catalog.WasCancelled();
        // A cancelled read leaves Problem empty.
        return m_bCancelled ? false : Fail(m_catalog.Problem());
    }
    if (Run(index, volume.root, folder, volume.listed, options, output))
        return true;
    // A problem from the run gets the volume's name added; an empty one means the host was already
    // told.
    if (!m_problem.IsEmpty())
        m_problem += " in the volume " + volume.name;
    return false;
}

bool CCatalogListing::Run(CListingIndex& index, const CString& root, const CString& folder,
                          CTime listed, const ReportOptions& options, const CString& output) {
    CCatalogEnumerator enumerator(index, root);
    CString directory;
    // Find splits folder at the volume's separator, or at /, and gives the full path the report
    // starts from.
    if (!enumerator.Find(folder.View(), directory))
        return Fail("no folder " + folder);
    CCatalogHost host(m_host, enumerator, listed);
    CDirectoryReport report(host);
    report.m_strOutputFile = output;
    report.m_bOutputMayBeListed = false;
    const bool written = report.Run(directory, options);
    // The cancel flag and the count of partly read directories are taken from the report whether
    // or not it wrote.
    m_bCancelled = report.WasCancelled();
    m_nUnreadable = report.Unreadable();
    return written;
}

// What tells the volume apart, beside its name, as the list of volumes tells it.
CString CCatalogListing::FolderName(const CCatalogVolume& volume) {
    const CVolumeIdentity& identity = volume.identity;
    CString text;
    // Parts are joined by commas: label DATA and note old give Backup (label DATA, note old), and
    // with no parts the name stands alone.
    auto add = [&text](const CString& part) { text += (text.IsEmpty() ? "" : ", ") + part; };
    if (!identity.label.IsEmpty())
        add("label " + identity.label);
    if (!identity.serial.IsEmpty())
        add("serial " + identity.serial);
    if (identity.hasSpace)
        add(CEntryText::FormatSizeText(identity.free) + " B free");
    if (!volume.note.IsEmpty())
        add("note " + volume.note);
    return text.IsEmpty() ? volume.name : volume.name + " (" + text + ")";
}

// The volumes are told one after the other as the folders of one tree; the listing's time is
// that of the latest add.
bool CCatalogListing::WriteAll(const ReportOptions& options, const CString& output) {
    m_problem.Empty();
    m_bCancelled = false;
    m_nUnreadable = 0;
    const std::vector<CCatalogVolume>& volumes = m_catalog.Volumes();
    // A problem left by reading the volumes stops the listing before anything is written.
    if (!m_catalog.Problem().IsEmpty())
        return Fail(m_catalog.Problem());
    CListingIndex index;
    CTime latest;
    // One root directory holds every volume. Each volume's folder entry is entered, and Tell adds
    // its entries below it.
    index.EnterDirectory();
    for (const CCatalogVolume& volume : volumes) {
        const CString name = FolderName(volume);
        CListedEntry entry;
        entry.name = name.View();
        entry.isDirectory = true;
        entry.entered = true;
        entry.hasTime = true;
        // The folder's date is the time the volume was added.
        entry.modified = volume.listed;
        index.Entry(entry);
        if (!m_catalog.Tell(volume, index, [this] { return m_host.Cancelled(); })) {
            m_bCancelled = m_catalog.WasCancelled();
            return m_bCancelled ? false : Fail(m_catalog.Problem());
        }
        // The latest add time seen so far becomes the listing's time.
        if (volume.listed.GetTime() > latest.GetTime())
            latest = volume.listed;
    }
    index.LeaveDirectory(true);
    // The root is the catalogue's own path followed by the host's separator, and the empty folder
    // lists all of it.
    return Run(index, m_catalog.Path() + CFileSystem::kSeparator, CString(), latest, options,
               output);
}

// A directory's folder is the one that holds it, as a file's is: the listing shows the result
// among its neighbours.
bool CCatalogListing::WriteFolderOf(const CCatalogResult& result, const ReportOptions& options,
                                    const CString& output) {
    if (!result.volume)
        return Fail("the result names no volume");
    std::string_view path = result.path.View();
    // A trailing separator is dropped first, so a directory result such as photos/2020/ lists
    // photos, the folder that holds it.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        path.remove_suffix(1);
    // Where the system separator is a backslash, either separator ends a folder; a path with no
    // separator gives the volume's root.
    const size_t cut = path.find_last_of(CFileSystem::kSeparator == '/' ? "/" : "\\/");
    const CString folder = cut == std::string_view::npos ? CString() : CString(path.substr(0, cut));
    return Write(*result.volume, folder, options, output);
}
