#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "CDirectoryContents.h"
#include "CDirectoryEnumerator.h"
#include "CFileChecksum.h"
#include "CListingIndex.h"
#include "CString.h"

// Reads the directories of a volume kept in a listing index as a walk reads a file system: the
// walk, its sorting, depth, excludes and totals, and every writer then work on a volume that is
// not here. A directory is known by its path, the volume's root as it was listed followed by the
// names down to it; the paths below a directory become known when it is opened. What the
// catalogue did not hold is told as the walk tells what it could not look up: an entry's size or
// date as details that failed, a folder read in part as a directory not read in full.
class CCatalogEnumerator : public CDirectoryEnumerator {
public:
    // The reasons given for what the catalogue does not hold.
    static constexpr std::string_view kDetailsUnknown = "its size and date are not catalogued";
    static constexpr std::string_view kNotEntered = "its contents are not catalogued";

    // root: the volume's root as it was listed, ending in its separator.
    CCatalogEnumerator(CListingIndex& index, const CString& root);

    char Separator() const { return m_separator; }
    // The path of the folder at relative (names separated by the volume's separator, or "/"
    // when that is "\\"; empty for the root), ending in the separator; false when the volume
    // holds no such folder.
    bool Find(std::string_view relative, CString& directory);
    // True for a directory whose path is known.
    bool Knows(const CString& directory) const;
    // The checksum the catalogue holds for the file at path, in a directory opened before;
    // kNone when it holds none.
    CFileChecksum Checksum(const CString& path);

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    CString Failure() override;
    void Close() override;
    void Finish() override {}
    void Plan(const CStringList&) override {}
    bool WantsPlans() override { return false; }

private:
    bool Load(uint64_t block, CDirectoryContents& contents);
    bool IsSeparator(char c) const;

    CListingIndex& m_index;
    const CString m_root;
    const char m_separator;
    // Each directory met, by its path, and where its contents are kept; kNoBlock for one that
    // was not entered when it was catalogued.
    std::unordered_map<std::string, uint64_t> m_blocks;
    CDirectoryContents m_contents;  // the directory open
    std::string m_path;
    size_t m_next = 0;
    CString m_failure;
    // The directory whose checksums were last asked for, its files by name.
    std::string m_checksumPath;
    CDirectoryContents m_checksumContents;
    std::unordered_map<std::string_view, size_t> m_checksumFiles;
};
