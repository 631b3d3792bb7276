/*
 * Serves a catalogued volume to a directory walk from a listing index. m_blocks maps each known
 * directory path to its block in the index, starting with the root. Find adds the folder a listing
 * starts at, and Open adds the paths of the opened directory's subdirectories so the walk can open
 * them next. Next gives the opened directory's files before its subdirectories, and Failure tells
 * why a directory could not be opened or was read in part. Checksum keeps the contents of the last
 * directory asked about, with its files by name, so a run of files in one directory loads it once.
 */
#include "CCatalogEnumerator.h"

CCatalogEnumerator::CCatalogEnumerator(CListingIndex& index, const CString& root)
    : m_index(index),
      m_root(root),
      m_separator(root.IsEmpty() ? '/' : root.GetAt(root.GetLength() - 1)) {
    m_blocks[std::string(root.View())] = index.Root();
}

bool CCatalogEnumerator::Load(uint64_t block, CDirectoryContents& contents) {
    contents.Clear();
    // A directory that was not entered when catalogued has kNoBlock and loads as a failure, with
    // its contents left cleared.
    return block != CContentsSpool::kNoBlock && m_index.Read(block, contents);
}

// A volume listed on Windows may be named with either separator; a name of a POSIX volume may
// hold a backslash.
bool CCatalogEnumerator::IsSeparator(char c) const {
    return c == m_separator || (m_separator == '\\' && c == '/');
}

bool CCatalogEnumerator::Find(std::string_view relative, CString& directory) {
    std::string path(m_root.View());
    uint64_t block = m_index.Root();
    CDirectoryContents contents;
    size_t at = 0;
    while (at < relative.size()) {
        size_t end = at;
        while (end < relative.size() && !IsSeparator(relative[end])) end++;
        const std::string_view name = relative.substr(at, end - at);
        at = end + 1;
        if (name.empty() || name == ".")
            continue;
        if (!Load(block, contents))
            return false;
        size_t s = 0;
        const size_t count = contents.subdirNames.GetCount();
        while (s < count && contents.subdirNames.GetAt(s) != name) s++;
        // The search ends at a missing name or at a subdirectory that is a link, since links are
        // not followed.
        if (s == count || contents.subdirIsLink[s])
            return false;
        block = contents.subdirBlocks[s];
        path.append(name);
        path += m_separator;
    }
    // The folder found may have kNoBlock; it is still known, and Open then reports it as not
    // entered.
    m_blocks[path] = block;
    directory = CString(path);
    return true;
}

bool CCatalogEnumerator::Knows(const CString& directory) const {
    return m_blocks.count(std::string(directory.View())) > 0;
}

// The wanted length and time are ignored, because every detail the catalogue holds is read with
// the block.
bool CCatalogEnumerator::Open(const CString& directory, bool, bool) {
    m_next = 0;
    m_failure.Empty();
    m_path.assign(directory.View());
    const auto known = m_blocks.find(m_path);
    // An unknown path or an unreadable block leaves the directory empty, with kNotEntered as its
    // failure.
    if (known == m_blocks.end() || !Load(known->second, m_contents)) {
        m_contents.Clear();
        m_failure = CString(kNotEntered);
        return false;
    }
    // The subdirectories' paths, for when the walk opens them.
    const size_t parent = m_path.size();
    for (size_t s = 0; s < m_contents.subdirNames.GetCount(); s++) {
        m_path.append(m_contents.subdirNames.GetAt(s));
        m_path += m_separator;
        m_blocks[m_path] = m_contents.subdirBlocks[s];
        // m_path is cut back after each subdirectory, so it ends as the opened directory's own
        // path.
        m_path.resize(parent);
    }
    return true;
}

// The files first, then the subdirectories, each in the order they were catalogued.
bool CCatalogEnumerator::Next(CDirectoryEntry& entry) {
    const size_t files = m_contents.fileNames.GetCount();
    const size_t count = files + m_contents.subdirNames.GetCount();
    if (m_next >= count) {
        // At the end, the failure stored with the directory is reported, so a directory read in
        // part shows as not read in full.
        m_failure = m_contents.failure;
        return false;
    }
    const size_t k = m_next++;
    entry = CDirectoryEntry();
    if (k < files) {
        entry.name = m_contents.fileNames.GetAt(k);
        entry.isLink = m_contents.fileIsLink[k];
        entry.length = m_contents.fileSizes[k];
        entry.lastWrite = m_contents.fileDates[k];
        // A file's details count as unknown when the catalogue stored a failure for it or holds
        // the unknown time for it.
        const bool unknown = !m_contents.FileFailure(k).empty() ||
                             entry.lastWrite.GetTime() == CListingIndex::kUnknownTime;
        if (unknown)
            entry.detailsFailure = kDetailsUnknown;
        return true;
    }
    const size_t s = k - files;
    entry.name = m_contents.subdirNames.GetAt(s);
    entry.isDirectory = true;
    entry.isLink = m_contents.subdirIsLink[s];
    entry.lastWrite = m_contents.subdirDates[s];
    if (entry.lastWrite.GetTime() == CListingIndex::kUnknownTime)
        entry.detailsFailure = kDetailsUnknown;
    return true;
}

CString CCatalogEnumerator::Failure() {
    return m_failure;
}

void CCatalogEnumerator::Close() {
    m_contents.Clear();
}

CFileChecksum CCatalogEnumerator::Checksum(const CString& path) {
    const std::string_view whole = path.View();
    size_t cut = whole.size();
    while (cut > 0 && !IsSeparator(whole[cut - 1])) cut--;
    const std::string_view folder = whole.substr(0, cut), name = whole.substr(cut);
    if (folder != m_checksumPath) {
        m_checksumPath.assign(folder);
        // The name map holds views into m_checksumContents, so it is cleared before those contents
        // are replaced.
        m_checksumFiles.clear();
        const auto known = m_blocks.find(m_checksumPath);
        if (known == m_blocks.end() || !Load(known->second, m_checksumContents))
            m_checksumContents.Clear();
        for (size_t f = 0; f < m_checksumContents.fileNames.GetCount(); f++)
            m_checksumFiles.emplace(m_checksumContents.fileNames.GetAt(f), f);
    }
    const auto file = m_checksumFiles.find(name);
    // A file that is not found, or whose index lies past the stored checksums, gives an empty
    // checksum.
    if (file == m_checksumFiles.end() || file->second >= m_checksumContents.fileChecksums.size())
        return CFileChecksum();
    return m_checksumContents.fileChecksums[file->second];
}
