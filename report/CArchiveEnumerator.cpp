#include "CArchiveEnumerator.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

using namespace std::string_view_literals;

namespace {

// An archive inside another is taken out of it into memory to be read: no larger than this.
const size_t kNestedLimit = 256 * 1024 * 1024;
// A member deeper than this many folders is listed at the archive's top, as stored: the walk
// goes no deeper into an archive than into the deepest trees a file system holds.
const size_t kDeepest = 1000;

const std::string_view kArchiveEndings[] = {
    ".zip"sv, ".tar"sv,    ".tgz"sv,  ".tar.gz"sv,  ".tbz"sv, ".tbz2"sv, ".tar.bz2"sv,
    ".txz"sv, ".tar.xz"sv, ".tzst"sv, ".tar.zst"sv, ".7z"sv,  ".iso"sv,
};

bool EndsWithFolded(std::string_view name, std::string_view ending) {
    if (name.size() <= ending.size())
        return false;
    const std::string_view tail = name.substr(name.size() - ending.size());
    for (size_t i = 0; i < ending.size(); i++)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i])
            return false;
    return true;
}

}  // namespace

struct CArchiveEnumerator::Archive {
    CString path;  // as a directory of the walk, ending in the separator
    size_t level = 1;
    CArchiveReader reader;
    // Each folder's items in the order the archive first names them, by the folder's number:
    // 0 for the top, and a folder's number is always above its parent's. A folder is found by
    // its parent's number and its own name, so that the names are kept once however deep.
    std::vector<std::vector<Item>> folders{1};
    std::map<std::pair<size_t, std::string>, size_t> children;
    std::vector<size_t> placed{0};  // where each folder's item is in its parent's list
    // Where each file's item is in its folder's list, by the folder's number and the name.
    std::map<std::pair<size_t, std::string>, size_t> files;
    std::vector<std::string> hostile;
    size_t tooDeep = 0;
    size_t encrypted = 0;
};

CArchiveEnumerator::CArchiveEnumerator(CDirectoryEnumerator& inner, int levels, char separator,
                                       std::function<bool()> stop)
    : CWrappingEnumerator(inner),
      m_nLevels(levels > 0 ? static_cast<size_t>(levels) : 1),
      m_separator(separator),
      m_stop(std::move(stop)) {}

CArchiveEnumerator::~CArchiveEnumerator() = default;

// By the name alone, so that listing a folder opens no file: what the archive holds, and in
// which format, its content then says.
bool CArchiveEnumerator::LooksLikeArchive(std::string_view name) {
    for (std::string_view ending : kArchiveEndings)
        if (EndsWithFolded(name, ending))
            return true;
    return false;
}

bool CArchiveEnumerator::NamedTar(std::string_view name) {
    for (std::string_view ending : kArchiveEndings)
        if (EndsWithFolded(name, ending))
            return ending.find(".t") == 0 && ending != ".7z"sv;
    return false;
}

bool CArchiveEnumerator::Open(const CString& directory, bool wantLength, bool wantTime) {
    m_pServing = nullptr;
    m_nNext = 0;
    m_failure.Empty();
    m_bArchiveDirectory = true;
    m_strDirectory = directory;
    LeaveArchivesOutside(directory);
    const auto turned = m_turned.find(std::string(directory.View()));
    if (turned != m_turned.end())
        return OpenArchive(directory, turned->second);
    if (!m_open.empty()) {
        Archive& archive = *m_open.back();
        size_t folder = 0;
        if (!Find(archive, directory.View().substr(archive.path.GetLength()), folder)) {
            m_failure = "the archive holds no such folder";
            return false;
        }
        m_pServing = &archive.folders[folder];
        m_nServing = folder;
        m_nInnerLevel = archive.level;
        return true;
    }
    m_nInnerLevel = 0;
    m_bArchiveDirectory = false;
    m_bInnerOpen = CWrappingEnumerator::Open(directory, wantLength, wantTime);
    return m_bInnerOpen;
}

// The walk goes depth first: an archive whose path does not lead to the directory is done with.
void CArchiveEnumerator::LeaveArchivesOutside(const CString& directory) {
    while (!m_open.empty() && directory.View().substr(0, m_open.back()->path.GetLength()) !=
                                  m_open.back()->path.View())
        m_open.pop_back();
}

// Reads the whole archive's headers and serves its top folder. An archive on disk is read from
// its file; one inside another is taken out of that one first.
bool CArchiveEnumerator::OpenArchive(const CString& directory, size_t member) {
    auto archive = std::make_unique<Archive>();
    archive->path = directory;
    // Each member read is told to the progress below, and the stop is heeded between members.
    const std::function<bool()> stop = [this, &directory] {
        CWrappingEnumerator::Reading(directory, 1);
        return m_stop && m_stop();
    };
    bool read;
    if (member == SIZE_MAX) {
        const CString file(directory.View().substr(0, directory.GetLength() - 1));
        read = archive->reader.ReadFile(file, stop);
    } else {
        Archive& outer = *m_open.back();
        archive->level = outer.level + 1;
        std::string data;
        read = outer.reader.Extract(member, data, kNestedLimit);
        if (!read)
            m_failure = outer.reader.Problem();
        else
            read = archive->reader.ReadMemory(std::move(data), stop);
    }
    if (!read) {
        if (m_failure.IsEmpty())
            m_failure = archive->reader.Problem();
        return false;
    }
    // Blocks of zeros read as a tar that holds nothing: a blank image or a zip overwritten so
    // is damaged, not empty.
    const std::string_view name = directory.View().substr(0, directory.GetLength() - 1);
    if (archive->reader.Members().empty() && archive->reader.GetKind() == CArchiveReader::kTar &&
        !NamedTar(name)) {
        m_failure = "it holds no archive of the kind its name says, only blocks of zeros";
        return false;
    }
    Build(*archive);
    m_failure = archive->reader.Problem();
    if (!archive->hostile.empty()) {
        CString names;
        for (const std::string& name : archive->hostile)
            names += (names.IsEmpty() ? "\"" : ", \"") + CString(name) + "\"";
        m_failure += (m_failure.IsEmpty() ? "" : "; ") +
                     CString("member names that would lead out of the archive: ") + names;
    }
    if (archive->tooDeep > 0)
        m_failure += (m_failure.IsEmpty() ? "" : "; ") + CString(std::to_string(archive->tooDeep)) +
                     (archive->tooDeep == 1 ? " member lies" : " members lie") +
                     " deeper than 1000 folders: listed at the archive's top";
    if (archive->encrypted > 0)
        m_failure += (m_failure.IsEmpty() ? "" : "; ") +
                     CString(std::to_string(archive->encrypted)) +
                     (archive->encrypted == 1 ? " member is" : " members are") +
                     " encrypted: listed, their content not readable";
    m_nInnerLevel = archive->level;
    m_open.push_back(std::move(archive));
    m_pServing = &m_open.back()->folders[0];
    m_nServing = 0;
    return true;
}

// The folder at a path inside the archive (its parts each ending in the separator).
bool CArchiveEnumerator::Find(const Archive& archive, std::string_view path, size_t& folder) const {
    folder = 0;
    std::string part;
    for (size_t start = 0, end; start < path.size(); start = end + 1) {
        end = path.find(m_separator, start);
        if (end == std::string_view::npos)
            end = path.size();
        part.assign(path.substr(start, end - start));
        const auto child = archive.children.find({folder, part});
        if (child == archive.children.end())
            return false;
        folder = child->second;
    }
    return true;
}

void CArchiveEnumerator::Build(Archive& archive) {
    const std::vector<CArchiveReader::Member>& members = archive.reader.Members();
    for (size_t i = 0; i < members.size(); i++) {
        if (members[i].encrypted)
            archive.encrypted++;
        Place(archive, members[i], i);
    }
    DateImplied(archive);
}

// A folder that only the paths of others name has no date of its own: it takes the newest of
// what it holds, as a folder on disk was written last when its newest entry was. Folders are
// numbered above their parents, so going down the numbers meets every folder before its parent.
void CArchiveEnumerator::DateImplied(Archive& archive) {
    std::vector<CTime> newest(archive.folders.size());
    for (size_t folder = archive.folders.size(); folder-- > 0;) {
        for (Item& item : archive.folders[folder]) {
            if (item.isDirectory && item.member == SIZE_MAX)
                item.time = newest[item.folder];
            if (item.time.GetTime() > newest[folder].GetTime())
                newest[folder] = item.time;
        }
    }
}

// A member in its folder, the folders of its path made when no member made them before.
void CArchiveEnumerator::Place(Archive& archive, const CArchiveReader::Member& member,
                               size_t index) {
    std::string_view name = member.name.View();
    // "./" before a name is how many tools write the top folder; a trailing "/" marks a folder.
    while (name.substr(0, 2) == "./"sv) name.remove_prefix(2);
    if (member.isDirectory && !name.empty() && name.back() == '/')
        name.remove_suffix(1);
    if (member.isDirectory && (name.empty() || name == "."sv))
        return;  // the archive's top itself
    Item item;
    item.isLink = member.isLink;
    item.size = member.size;
    item.time = member.time;
    item.member = index;
    const bool hostile = Hostile(name);
    const bool deep =
        !hostile && static_cast<size_t>(std::count(name.begin(), name.end(), '/')) >= kDeepest;
    if (hostile || deep) {
        if (hostile)
            archive.hostile.emplace_back(member.name.View());
        else
            archive.tooDeep++;
        item.name = std::string(member.name.View());
        item.hostile = true;
        archive.folders[0].push_back(std::move(item));
        return;
    }
    size_t parent = 0, start = 0;
    for (size_t slash; (slash = name.find('/', start)) != std::string_view::npos; start = slash + 1)
        parent = Folder(archive, parent, name.substr(start, slash - start)).folder;
    const std::string_view last = name.substr(start);
    if (member.isDirectory) {
        Item& folder = Folder(archive, parent, last);
        folder.time = member.time;
        folder.member = index;
        return;
    }
    // A name given again (a tar that was added to) stands for the member given last, as
    // unpacking would leave it.
    item.name = std::string(last);
    std::vector<Item>& items = archive.folders[parent];
    const auto known = archive.files.find({parent, item.name});
    if (known != archive.files.end()) {
        items[known->second] = std::move(item);
        return;
    }
    archive.files[{parent, item.name}] = items.size();
    items.push_back(std::move(item));
}

// The folder name in parent, made when it is not there yet.
CArchiveEnumerator::Item& CArchiveEnumerator::Folder(Archive& archive, size_t parent,
                                                     std::string_view name) {
    const auto known = archive.children.find({parent, std::string(name)});
    if (known != archive.children.end())
        return archive.folders[parent][archive.placed[known->second]];
    const size_t number = archive.folders.size();
    archive.children[{parent, std::string(name)}] = number;
    archive.folders.emplace_back();
    archive.placed.push_back(archive.folders[parent].size());
    Item folder;
    folder.name = std::string(name);
    folder.isDirectory = true;
    folder.folder = number;
    archive.folders[parent].push_back(std::move(folder));
    return archive.folders[parent].back();
}

// A name that is no path inside the archive: absolute, climbing out, with an empty or "." part,
// or holding this system's separator inside a part.
bool CArchiveEnumerator::Hostile(std::string_view name) const {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string_view::npos)
        return true;
    if (m_separator != '/' && name.find(m_separator) != std::string_view::npos)
        return true;
    size_t start = 0;
    for (;;) {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash - start);
        if (part.empty() || part == "."sv || part == ".."sv)
            return true;
        if (slash == std::string_view::npos)
            return false;
        start = slash + 1;
    }
}

// An archive inside this one is entered as deep as asked; not when its name is no path, nor
// when a folder of the same name is entered already.
bool CArchiveEnumerator::Enters(const Item& item, size_t level) const {
    if (item.isDirectory || item.isLink || item.hostile || level >= m_nLevels ||
        !LooksLikeArchive(item.name))
        return false;
    return m_open.back()->children.count({m_nServing, item.name}) == 0;
}

bool CArchiveEnumerator::Next(CDirectoryEntry& entry) {
    if (!m_pServing) {
        if (!CWrappingEnumerator::Next(entry))
            return false;
        if (!entry.isDirectory && !entry.isLink && m_nLevels > 0 && LooksLikeArchive(entry.name)) {
            entry.isDirectory = true;
            m_turned[std::string(m_strDirectory.View()) + std::string(entry.name) + m_separator] =
                SIZE_MAX;
        }
        return true;
    }
    // Folders are served alike however deep; an item's folder is still in m_pServing.
    while (m_nNext < m_pServing->size()) {
        const Item& item = (*m_pServing)[m_nNext++];
        entry = CDirectoryEntry();
        entry.name = item.name;
        entry.isDirectory = item.isDirectory;
        entry.isLink = item.isLink;
        entry.length = item.size;
        entry.lastWrite = item.time;
        if (Enters(item, m_nInnerLevel)) {
            entry.isDirectory = true;
            m_turned[std::string(m_strDirectory.View()) + item.name + m_separator] = item.member;
        }
        return true;
    }
    return false;
}

CString CArchiveEnumerator::Failure() {
    if (m_bArchiveDirectory)
        return m_failure;
    return CWrappingEnumerator::Failure();
}

void CArchiveEnumerator::Close() {
    if (m_bInnerOpen)
        CWrappingEnumerator::Close();
    m_bInnerOpen = false;
    m_pServing = nullptr;
    m_failure.Empty();
}

void CArchiveEnumerator::Finish() {
    m_open.clear();
    m_turned.clear();
    CWrappingEnumerator::Finish();
}

// The file system's enumeration is told only of the directories that are its own.
void CArchiveEnumerator::Plan(const CStringList& directories) {
    m_plan.RemoveAll();
    for (size_t i = 0; i < directories.GetCount(); i++) {
        const CString path(directories.GetAt(i));
        if (!Inside(path))
            m_plan.AddTail(path.View());
    }
    CWrappingEnumerator::Plan(m_plan);
}

bool CArchiveEnumerator::Inside(const CString& directory) const {
    if (m_turned.count(std::string(directory.View())))
        return true;
    for (const auto& archive : m_open)
        if (directory.View().substr(0, archive->path.GetLength()) == archive->path.View())
            return true;
    return false;
}
