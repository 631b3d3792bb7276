#include "CDirectoryReport.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "CCsvWriter.h"
#include "CHtmlWriter.h"
#include "CJsonWriter.h"
#include "CListWriter.h"
#include "CReplacementFilter.h"
#include "CTeeWriter.h"
#include "CTreeWriter.h"

using namespace std::string_view_literals;

namespace {

// The writer of the first pass with totals, which only gathers.
class CSilentWriter : public CListingWriter {
public:
    Needs GetNeeds() const override { return Needs(); }
    void Begin(const CString&, CTime) override {}
    void EnterDirectory(const CDirectoryContents&) override {}
    void Subdirectory(const CDirectoryContents&, size_t, const CString&, bool) override {}
    void EndSubdirectory(const CDirectoryContents&, size_t, bool) override {}
    void LeaveDirectory(const CDirectoryContents&) override {}
    void End(const CTotals*) override {}
};

}  // namespace

CDirectoryReport::CDirectoryReport(CReportHost& host)
    : m_strOutputFile("Quorvel.txt"), m_pOutput(nullptr), m_host(host) {}

CDirectoryReport::~CDirectoryReport() = default;

CString CDirectoryReport::EnsureTrailingBackslash(const CString& path, char separator) {
    if (!path.IsEmpty() && path.GetAt(path.GetLength() - 1) == separator)
        return path;
    return path + separator;
}

bool CDirectoryReport::FileExists(const CString& path) {
    return m_host.FileExists(path);
}

bool CDirectoryReport::Run(CString directory, const ReportOptions& options) {
    m_options = options;
    directory = EnsureTrailingBackslash(directory, m_host.Separator());
    m_strRootDir = directory;
    m_bCancelled = false;
    m_nUnreadable = 0;
    if (!CheckDirectory() || !CheckOutputPath())
        return false;
    const char* mode = ChooseOpenMode();
    // A cancel while the user was asked touches no file at all.
    if (CancelRequested())
        return false;
    CTextStream output;
    if (!m_host.OpenOutput(output, m_strOutputFile, mode)) {
        m_host.ShowError(m_strOutputFile + " can not be opened!");
        return false;
    }
    m_pOutput = &output;
    CReplacementFilter filter(m_host.Enumerator(), output.File());
    m_pEnumerator = output.File().IsReplacing() && m_bOutputMayBeListed ? &filter : nullptr;
    WriteListing();
    Enumerator().Finish();
    m_pEnumerator = nullptr;
    m_pOutput = nullptr;
    if (m_bCancelled) {
        output.Abandon();
        return false;
    }
    // Whatever went wrong, the file is as it was before the user is told.
    if (!output.Commit()) {
        m_host.ShowError(CommitFailure(output.File()));
        return false;
    }
    return true;
}

// "FILE can not be written!", then the system's reason and, when a failed replacement could
// not put the old listing back, where it is now.
CString CDirectoryReport::CommitFailure(const COutputFile& file) const {
    CString text = m_strOutputFile + " can not be written!";
    if (!file.Failure().IsEmpty())
        text += " " + file.Failure() + ".";
    if (!file.LeftBehind().IsEmpty())
        text += " The old listing is kept as " + file.LeftBehind() + ".";
    return text;
}

bool CDirectoryReport::CheckDirectory() {
    switch (m_host.QueryPath(m_strRootDir)) {
        case CFileSystem::kQueryFailed:
            m_host.ShowError(m_strRootDir + " occurs error!");
            return false;
        case CFileSystem::kNotDirectory:
            m_host.ShowError(m_strRootDir + " is not a right directory");
            return false;
        case CFileSystem::kDirectory:
            break;
    }
    return true;
}

// A path the platform cannot open is refused before anything is asked or deleted.
bool CDirectoryReport::CheckOutputPath() {
    size_t maxPath = m_host.MaxPathLength();
    if (maxPath != 0 && m_strOutputFile.GetLength() > maxPath) {
        m_host.ShowError(m_strOutputFile + " can not be opened!");
        return false;
    }
    return true;
}

// An existing output file is replaced or appended to, as the user answers. The old content
// stays untouched until the new listing is complete.
const char* CDirectoryReport::ChooseOpenMode() {
    if (FileExists(m_strOutputFile) &&
        !m_host.AskYesNo(m_strOutputFile + " exists. Do you want to replace it?"))
        return "a+";
    return "w";
}

std::unique_ptr<CListingWriter> CDirectoryReport::MakeWriter(const CString& prefix) {
    switch (m_options.format) {
        case ReportFormat::kJson:
            return std::make_unique<CJsonWriter>(*m_pOutput, m_options);
        case ReportFormat::kHtml:
            return std::make_unique<CHtmlWriter>(*m_pOutput, m_options.totals, m_options.checksums);
        case ReportFormat::kCsv:
            return std::make_unique<CCsvWriter>(*m_pOutput, m_options);
        case ReportFormat::kText:
            break;
    }
    if (m_options.view == ReportView::kList)
        return std::make_unique<CListWriter>(*m_pOutput, m_options);
    return std::make_unique<CTreeWriter>(*m_pOutput, m_options, prefix);
}

void CDirectoryReport::WriteListing() {
    std::unique_ptr<CListingWriter> listing = MakeWriter(CString());
    std::unique_ptr<CTeeWriter> tee;
    if (m_pAlso)
        tee = std::make_unique<CTeeWriter>(*listing, *m_pAlso);
    CListingWriter* writer = tee ? static_cast<CListingWriter*>(tee.get()) : listing.get();
    writer->Begin(m_strRootDir, m_host.Now());
    const CTotals totals = Walk(*writer, m_strRootDir);
    writer->End(m_options.totals ? &totals : nullptr);
}

void CDirectoryReport::WalkTree(const CString& directory, CString prefix) {
    CTreeWriter writer(*m_pOutput, m_options, prefix);
    Walk(writer, directory);
}

void CDirectoryReport::WalkList(const CString& directory, CString) {
    CListWriter writer(*m_pOutput, m_options);
    Walk(writer, directory);
}

void CDirectoryReport::WalkInto(CListingWriter& writer, const CString& directory,
                                const ReportOptions& options) {
    m_options = options;
    m_strRootDir = directory;
    m_bCancelled = false;
    m_nUnreadable = 0;
    Walk(writer, directory);
    Enumerator().Finish();
}

// One walk for every form of listing. With totals, a directory's line needs what lies below it
// before any of that is listed: so a first pass gathers the whole tree into a spool, adding up
// as it goes, and the listing then takes each directory from there instead of reading it again.
CTotals CDirectoryReport::Walk(CListingWriter& writer, const CString& directory) {
    const CListingWriter::Needs needs = writer.GetNeeds();
    m_bWantLength = needs.sizes || m_options.sort == ReportSort::kSize || m_options.totals;
    m_bWantTime = needs.dates || m_options.sort == ReportSort::kDate;
    // Links are not read for checksums: what a link points at is listed where it lies.
    m_bWantChecksums = needs.checksums;
    m_bWantLinks = needs.links || needs.checksums;
    // The threads that read files heed a stop between their buffers, not only between files.
    if (m_bWantChecksums)
        m_host.Checksums().StopWhen([this] { return m_host.Cancelled(); });
    m_separator = m_host.Separator();
    m_excludes.clear();
    for (const CString& pattern : m_options.excludes) m_excludes.emplace_back(pattern.View());
    // The walk keeps the path of the directory being read in one string: a level appends its
    // part on the way down and cuts it off on the way back, so a deep tree costs no copies of
    // long paths.
    m_path.Assign(directory.View());
    m_detailsUntold.Empty();
    CTotals totals;
    uint64_t block = CContentsSpool::kNoBlock;
    if (m_options.totals) {
        m_pSpool = MakeSpool();
        CSilentWriter gatherer;
        m_pWriter = &gatherer;
        m_bGathering = true;
        totals = WalkLevel(block);
        m_bGathering = false;
    }
    m_pWriter = &writer;
    WalkLevel(block);
    m_pSpool.reset();
    m_pWriter = nullptr;
    if (m_bWantChecksums) {
        m_host.Checksums().Finish();
        m_host.Checksums().StopWhen(nullptr);
    }
    return totals;
}

std::unique_ptr<CContentsSpool> CDirectoryReport::MakeSpool() {
    return std::make_unique<CContentsSpool>();
}

// Reads the directory m_path, hands it to the writer and walks each subdirectory that is
// entered; tells what lies below m_path. Gathering, the contents go to the spool afterwards and
// block tells where; listing with totals, they come from block.
CTotals CDirectoryReport::WalkLevel(uint64_t& block) {
    if (Stopped())
        return CTotals();
    CDirectoryContents* contents = EnterLevel();
    // The levels below the depth limit are listed but not entered; gathering goes everywhere.
    const bool deeper = m_bGathering || m_options.maxDepth <= 0 ||
                        m_depth < static_cast<size_t>(m_options.maxDepth);
    Read(*contents, block, deeper);
    if (m_bWantChecksums && !m_bGathering)
        TakeChecksums(*contents);
    m_pWriter->EnterDirectory(*contents);
    CTotals sum;
    sum.files = contents->fileNames.GetCount();
    for (uint64_t length : contents->fileSizes) sum.bytes += length;
    for (uint32_t failure : contents->fileFailures) sum.bytesUnknown = sum.bytesUnknown || failure;
    const size_t count = contents->subdirNames.GetCount();
    if (m_bGathering) {
        contents->subdirTotals.resize(count);
        contents->subdirBlocks.assign(count, CContentsSpool::kNoBlock);
    }
    const size_t parent = m_path.GetLength();
    for (size_t k = 0; k < count; k++) {
        const size_t s = contents->Subdir(k);
        m_path += contents->subdirNames.GetAt(s);
        m_path += m_separator;
        const bool entered = deeper && !contents->subdirIsLink[s];
        // The pass that reads the file system tells what it could not read.
        const std::string_view unknown = contents->SubdirFailure(s);
        if (!unknown.empty() && (m_bGathering || !m_pSpool)) {
            if (entered)
                m_detailsUntold = CString(unknown);
            else
                TellUnreadable(CString(unknown));
        }
        m_pWriter->Subdirectory(*contents, k, m_path, entered);
        sum.directories++;
        if (entered) {
            uint64_t below = m_pSpool ? contents->subdirBlocks[s] : CContentsSpool::kNoBlock;
            const CTotals subtotals = WalkLevel(below);
            if (m_bGathering) {
                contents->subdirTotals[s] = subtotals;
                contents->subdirBlocks[s] = below;
            }
            sum += subtotals;
        }
        m_pWriter->EndSubdirectory(*contents, k, entered);
        m_path.Truncate(parent);
    }
    m_pWriter->LeaveDirectory(*contents);
    if (m_bGathering)
        block = m_pSpool->Add(*contents);
    LeaveLevel();
    return sum;
}

// The contents of m_path, from the file system or, when the listing follows a gathering pass,
// from the spool; in the order they are listed, and with the walk's plan made. The gathering
// pass keeps the order they were read in, which is also the order it enters them.
void CDirectoryReport::Read(CDirectoryContents& contents, uint64_t block, bool deeper) {
    if (m_bGathering || !m_pSpool)
        Gather(contents);
    else if (!m_pSpool->Read(block, contents)) {
        contents.Clear();
        Failed(contents, "its contents could not be read back from the scratch file");
    }
    if (!m_bGathering)
        Arrange(contents);
    if (!m_pSpool || m_bGathering)
        PlanSubdirectories(contents, deeper);
}

// Reads the directory m_path completely and closes it before anything is written or entered.
// Only what the walk needs is looked up.
void CDirectoryReport::Gather(CDirectoryContents& contents) {
    const bool wantLength = m_bWantLength, wantTime = m_bWantTime, wantLinks = m_bWantLinks;
    CDirectoryEnumerator& finder = Enumerator();
    if (!finder.Open(m_path, wantLength, wantTime)) {
        Failed(contents, finder.Failure());
        TellDetailsUntold(contents);
        return;
    }
    const bool excluding = !m_excludes.empty();
    CDirectoryEntry entry;
    // A single directory may hold a million entries: a cancel is heeded inside it too, every
    // few dozen entries, so that asking the host costs nothing beside reading them.
    size_t read = 0;
    while ((read++ % kEntriesPerCancelCheck != 0 || !CancelRequested()) && finder.Next(entry)) {
        if (!entry.isDirectory) {
            if (excluding && Excluded(entry.name))
                continue;
            contents.fileNames.AddTail(entry.name);
            if (wantTime)
                contents.fileDates.push_back(entry.lastWrite);
            if (wantLength)
                contents.fileSizes.push_back(entry.length);
            if (wantLinks)
                contents.fileIsLink.push_back(entry.isLink);
        } else if (!entry.IsDots()) {
            if (excluding && Excluded(entry.name))
                continue;
            contents.subdirNames.AddTail(entry.name);
            contents.subdirIsLink.push_back(entry.isLink);
            if (wantTime)
                contents.subdirDates.push_back(entry.lastWrite);
        } else {
            continue;
        }
        // A directory shows no size of its own: only its date can be missing.
        if (!entry.detailsFailure.empty() && (wantTime || (wantLength && !entry.isDirectory)))
            DetailsFailed(contents, entry);
    }
    // A cancelled reading did not fail: it was stopped.
    if (!m_bCancelled) {
        const CString failure = finder.Failure();
        if (!failure.IsEmpty())
            Failed(contents, failure);
    }
    finder.Close();
    TellDetailsUntold(contents);
}

// The entry just added is listed with its size and date unknown. A file is told now; a
// subdirectory when the walk comes to it, and then only when it is not told as a directory that
// could not be read: one fault, one notice.
void CDirectoryReport::DetailsFailed(CDirectoryContents& contents, const CDirectoryEntry& entry) {
    contents.DetailsFailed(entry.isDirectory, entry.detailsFailure);
    if (entry.isDirectory)
        return;
    const size_t parent = m_path.GetLength();
    m_path += entry.name;
    TellUnreadable(CString(entry.detailsFailure));
    m_path.Truncate(parent);
}

// The date of m_path could not be looked up in its parent: told unless m_path could not be read
// either, which says the same.
void CDirectoryReport::TellDetailsUntold(const CDirectoryContents& contents) {
    if (!m_detailsUntold.IsEmpty() && contents.failure.IsEmpty() && !m_bCancelled)
        TellUnreadable(m_detailsUntold);
    m_detailsUntold.Empty();
}

void CDirectoryReport::TellUnreadable(const CString& reason) {
    m_nUnreadable++;
    m_host.CannotRead(m_path, reason);
}

// What was read stays listed; a directory that could not be opened at all lists as empty.
void CDirectoryReport::Failed(CDirectoryContents& contents, const CString& reason) {
    contents.failure = reason.IsEmpty() ? CString("it could not be read") : reason;
    TellUnreadable(contents.failure);
}

// Tells the enumeration which subdirectories of m_path the walk enters next, in the order it
// enters them, so that it can read them while the walk writes. The lists are in their listed
// order here; the first pass of totals keeps the order they were read in, which is also its own.
// The plan is made even when it is empty: then nothing below m_path will be read. An enumeration
// that would not use it now is spared it.
void CDirectoryReport::PlanSubdirectories(const CDirectoryContents& contents, bool deeper) {
    if (!Enumerator().WantsPlans())
        return;
    m_plan.RemoveAll();
    std::string path(m_path.View());
    const size_t parent = path.size();
    for (size_t k = 0; deeper && k < contents.subdirNames.GetCount(); k++) {
        const size_t s = contents.Subdir(k);
        if (contents.subdirIsLink[s])
            continue;
        path.append(contents.subdirNames.GetAt(s));
        path += m_separator;
        m_plan.AddTail(path);
        path.resize(parent);
    }
    Enumerator().Plan(m_plan);
}

// The checksum of every regular file of m_path, before any of its lines is written. The host's
// threads read the files in the order of the listing while the walk takes one after the other;
// the walk queues them only a window ahead of the one it takes, so that the queue holds no more
// than the threads may work on, however many files the directory has. A file whose details could
// not be looked up is not read: it has been told once already.
void CDirectoryReport::TakeChecksums(CDirectoryContents& contents) {
    const size_t count = contents.fileNames.GetCount();
    contents.fileChecksums.assign(count, CFileChecksum());
    CChecksumQueue& queue = m_host.Checksums();
    const size_t parent = m_path.GetLength();
    auto hashed = [&](size_t f) {
        return !contents.fileIsLink[f] && contents.FileFailure(f).empty();
    };
    size_t added = 0, queued = 0;
    CString reason;
    for (size_t i = 0; i < count; i++) {
        for (; added < count && (added <= i || queued < CChecksumQueue::kAhead); added++) {
            const size_t f = contents.File(added);
            if (!hashed(f))
                continue;
            m_path += contents.fileNames.GetAt(f);
            queue.Add(m_path);
            m_path.Truncate(parent);
            queued++;
        }
        const size_t f = contents.File(i);
        if (!hashed(f))
            continue;
        contents.fileChecksums[f] = queue.Take(reason);
        queued--;
        // A file given up because of the stop did not fail. What is still queued is dropped
        // when the walk ends.
        if (CancelRequested())
            break;
        if (contents.fileChecksums[f].state == CFileChecksum::kFailed) {
            m_path += contents.fileNames.GetAt(f);
            m_nUnreadable++;
            m_host.CannotRead(m_path, reason);
            contents.checksumErrors.AddTail(reason.View());
            m_path.Truncate(parent);
        }
    }
}

bool CDirectoryReport::Excluded(std::string_view name) const {
    for (const CNamePattern& pattern : m_excludes)
        if (pattern.Matches(name))
            return true;
    return false;
}

// Sorts the files and the subdirectories of a directory among themselves; ties go by name.
// Reversing turns the whole order round, ties included.
void CDirectoryReport::Arrange(CDirectoryContents& contents) {
    const ReportSort sort = m_options.sort;
    if (sort == ReportSort::kNone && !m_options.reverse)
        return;
    const bool bySize = sort == ReportSort::kSize;
    const bool byDate = sort == ReportSort::kDate;
    auto arrange = [&](std::vector<uint32_t>& order, const CStringList& names, auto larger) {
        order.resize(names.GetCount());
        std::iota(order.begin(), order.end(), 0u);
        if (sort != ReportSort::kNone)
            std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
                if (larger(a, b))
                    return true;
                if (larger(b, a))
                    return false;
                return names.GetAt(a) < names.GetAt(b);
            });
        if (m_options.reverse)
            std::reverse(order.begin(), order.end());
    };
    arrange(contents.fileOrder, contents.fileNames, [&](uint32_t a, uint32_t b) {
        if (bySize)
            return contents.fileSizes[a] > contents.fileSizes[b];
        return byDate && contents.fileDates[a].GetTime() > contents.fileDates[b].GetTime();
    });
    const bool byTotals = bySize && !contents.subdirTotals.empty();
    arrange(contents.subdirOrder, contents.subdirNames, [&](uint32_t a, uint32_t b) {
        if (byTotals)
            return contents.subdirTotals[a].bytes > contents.subdirTotals[b].bytes;
        return byDate && contents.subdirDates[a].GetTime() > contents.subdirDates[b].GetTime();
    });
}

// The lists of each depth are kept for the next directory at that depth, so that a walk over
// thousands of directories allocates only as often as the deepest path is long.
CDirectoryContents* CDirectoryReport::EnterLevel() {
    if (m_depth == m_levels.size())
        m_levels.push_back(std::make_unique<CDirectoryContents>());
    CDirectoryContents* contents = m_levels[m_depth++].get();
    contents->Clear();
    return contents;
}

void CDirectoryReport::LeaveLevel() {
    m_depth--;
}

// While the output file is being replaced, the listing sees its directory as it will be.
CDirectoryEnumerator& CDirectoryReport::Enumerator() {
    return m_pEnumerator ? *m_pEnumerator : m_host.Enumerator();
}

// Once the output has failed nothing more can reach it, so the rest of the tree is not read;
// nor once the job has been cancelled.
bool CDirectoryReport::Stopped() {
    return CancelRequested() || (m_pOutput && m_pOutput->Failed());
}

// The host is asked until it first says yes; the answer then holds for the rest of the run.
bool CDirectoryReport::CancelRequested() {
    if (!m_bCancelled && m_host.Cancelled())
        m_bCancelled = true;
    return m_bCancelled;
}
