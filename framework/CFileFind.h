#pragma once

#include <memory>

#include "CDirectoryEnumerator.h"
#include "CReadAhead.h"

// The platform's directory enumeration.
//
// Windows: FindFirstFileEx on the directory and "*", the names turned into UTF-8; a directory
// whose pattern reaches the path limit is read through the long form of its path. POSIX: getdents
// on a descriptor; a subdirectory is opened relative to its parent's descriptor, so paths of any
// length are read, and lengths and times are taken with fstatat only when asked for. On both,
// planned directories are read ahead of the walk on a few threads once the walk has waited for
// the device, so that a share or a slow drive gets several requests at once.
class CFileFind : public CDirectoryEnumerator {
public:
    // settings.cancelled is asked while the walk waits for a thread that reads ahead.
    explicit CFileFind(CReadAhead::Settings settings = {});
    ~CFileFind() override;
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    bool Open(const CString& directory, bool wantLength, bool wantTime) override;
    bool Next(CDirectoryEntry& entry) override;
    CString Failure() override;
    void Close() override;
    void Finish() override;
    void Plan(const CStringList& directories) override;
    bool WantsPlans() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
