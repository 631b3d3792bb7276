#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CInputFile.h"
#include "CString.h"
#include "CTime.h"

struct archive;
struct archive_entry;

// The one place that speaks to libarchive: the headers of one archive (zip, tar and its
// compressed forms, 7z, ISO 9660 images), read once from the first to the last, and nothing
// else. A zip is read from its central directory alone; no member is ever decompressed to list
// it. Names are given as the archive stores them, in UTF-8: never a path on this machine.
class CArchiveReader {
public:
    struct Member {
        CString name;  // as stored, "/" between its parts
        bool isDirectory = false;
        bool isLink = false;
        bool encrypted = false;
        bool sizeKnown = false;
        uint64_t size = 0;
        bool timeKnown = false;
        CTime time;
    };

    CArchiveReader();
    ~CArchiveReader();
    CArchiveReader(const CArchiveReader&) = delete;
    CArchiveReader& operator=(const CArchiveReader&) = delete;

    // Reads the headers of the archive in the file at path, or of one held in memory (an archive
    // inside another). stop is asked between members: true ends the reading. False when nothing
    // could be read, not even the archive's kind; Problem says why. True otherwise, also when
    // the reading stopped half way: Problem then says why, and Members holds what was read.
    bool ReadFile(const CString& path, const std::function<bool()>& stop);
    bool ReadMemory(std::string data, const std::function<bool()>& stop);
    const std::vector<Member>& Members() const { return m_members; }
    const CString& Problem() const { return m_problem; }
    // What the content said the archive is, once read.
    enum Kind { kZip, kTar, k7z, kIso, kOther };
    Kind GetKind() const { return m_kind; }
    // The content of member (an index of Members), for an archive inside this one: false, with
    // Problem saying why, when it cannot be read or is longer than limit bytes.
    bool Extract(size_t member, std::string& data, size_t limit);

private:
    bool Open();
    void Close();
    bool ReadHeaders(const std::function<bool()>& stop);
    void Fail(const CString& why);
    static Kind KindOf(int format);
    static Member Describe(archive_entry* entry, bool image);
    // libarchive's read, seek and skip callbacks over m_file.
    struct Callbacks;
    friend struct Callbacks;

    struct archive* m_archive = nullptr;
    CString m_path;
    std::shared_ptr<const std::string> m_data;  // the archive in memory, when it is not a file
    CInputFile m_file;
    int64_t m_fileSize = 0;
    std::vector<char> m_buffer;
    size_t m_nBlock = 0;  // how much the next read takes
    std::vector<Member> m_members;
    CString m_problem;
    Kind m_kind = kOther;
};
