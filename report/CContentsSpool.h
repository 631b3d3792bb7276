#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CDirectoryContents.h"
#include "CScratchFile.h"

// The directories of a tree as they were gathered, kept for the listing. With totals every
// directory has to be read before the first line can be written, and reading the tree a second
// time would cost as much again; so the first pass keeps each directory's contents in a block
// here, and the listing takes them back in whatever order it needs. What is kept stays in memory
// up to a bound and goes to a scratch file beyond it, a large directory piece by piece: counting
// a tree of any size takes little more memory than its largest directory.
class CContentsSpool {
public:
    static constexpr uint64_t kNoBlock = UINT64_MAX;
    static const size_t kDefaultMemory = 1 << 20;

    explicit CContentsSpool(size_t memoryBytes = kDefaultMemory);
    virtual ~CContentsSpool() = default;

    // Keeps a directory's contents and tells where they are.
    uint64_t Add(const CDirectoryContents& contents);
    // Gives them back into an empty contents; false when they cannot be had.
    virtual bool Read(uint64_t block, CDirectoryContents& contents);
    // True once something went to the scratch file.
    bool Spilled() const { return m_nInFile > 0; }

private:
    template <typename T>
    void PutList(const std::vector<T>& list);
    void PutList(const std::vector<bool>& list);
    void PutNames(const CStringList& names);
    void Put(const void* data, size_t length);
    bool Spill();
    bool Get(uint64_t at, void* data, size_t length);
    template <typename T>
    bool GetList(uint64_t& at, std::vector<T>& list, size_t count);
    bool GetList(uint64_t& at, std::vector<bool>& list, size_t count);
    bool GetNames(uint64_t& at, CStringList& names, size_t count);

    // Everything kept is one run of bytes: its first m_nInFile bytes in the file, the rest here.
    std::string m_memory;
    CScratchFile m_file;
    uint64_t m_nInFile = 0;
    size_t m_nLimit;       // bytes held in memory before they go to the file
    std::string m_buffer;  // names on their way back
    std::vector<uint32_t> m_lengths;
};
