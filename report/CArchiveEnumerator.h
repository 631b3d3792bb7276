#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CArchiveReader.h"
#include "CString.h"
#include "CWrappingEnumerator.h"

// Passes a directory enumeration on, and turns every archive it meets into one more folder of
// the walk: a file whose name says it is an archive is delivered as a directory, and when the
// walk opens it, its members are served from the archive's headers, folder by folder, as if
// they were the file system's. Archives inside archives are opened as deep as asked.
//
// An archive's members come in any order, and many archives name a member's folders only in its
// path: the whole tree is built when the archive is opened, every folder named by a path made
// one. A member whose name would leave the archive ("../", a leading "/", an empty part) is
// listed at the archive's top with its name as stored, never as a path anywhere; that, a
// reading that stopped half way and encrypted members are the archive's failure, told once.
class CArchiveEnumerator : public CWrappingEnumerator {
public:
    // levels: how many archives deep the walk enters, 1 for the archives on disk alone.
    // stop is asked while an archive is read, so that a long one can be interrupted.
    CArchiveEnumerator(CDirectoryEnumerator& inner, int levels, char separator,
                       std::function<bool()> stop);
    ~CArchiveEnumerator() override;

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    CString Failure() override;
    void Close() override;
    void Finish() override;
    void Plan(const CStringList& directories) override;
    bool InArchive() override { return m_pServing != nullptr; }

    // Whether a file of this name is taken for an archive.
    static bool LooksLikeArchive(std::string_view name);
    // Whether the name says a tar, compressed or not.
    static bool NamedTar(std::string_view name);

private:
    struct Item {
        std::string name;
        bool isDirectory = false;
        bool isLink = false;
        uint64_t size = 0;
        CTime time;
        size_t member = SIZE_MAX;  // its index among the archive's members; none for a folder
                                   // that only the paths of others name
        size_t folder = 0;         // a folder's number
        bool hostile = false;      // listed at the top as stored: its name is no path
    };
    struct Archive;

    bool OpenArchive(const CString& directory, size_t member);
    void Build(Archive& archive);
    bool Find(const Archive& archive, std::string_view path, size_t& folder) const;
    void DateImplied(Archive& archive);
    void Place(Archive& archive, const CArchiveReader::Member& member, size_t index);
    Item& Folder(Archive& archive, size_t parent, std::string_view name);
    bool Hostile(std::string_view name) const;
    bool Enters(const Item& item, size_t level) const;
    void LeaveArchivesOutside(const CString& directory);
    bool Inside(const CString& directory) const;

    const size_t m_nLevels;
    const char m_separator;
    std::function<bool()> m_stop;
    // The archives that hold the directory being read, the outermost first.
    std::vector<std::unique_ptr<Archive>> m_open;
    // Every file delivered as a directory, by its path ending in the separator, with its index
    // among its archive's members (SIZE_MAX for one on disk).
    std::unordered_map<std::string, size_t> m_turned;
    const std::vector<Item>* m_pServing = nullptr;  // the folder being read, when in an archive
    size_t m_nNext = 0;
    size_t m_nServing = 0;  // the number of the folder being read in its archive
    CString m_failure;
    bool m_bInnerOpen = false;
    bool m_bArchiveDirectory = false;  // the directory being read lies in an archive
    size_t m_nInnerLevel = 0;          // how deep in archives the directory being read lies
    CString m_strDirectory;
    CStringList m_plan;
};
