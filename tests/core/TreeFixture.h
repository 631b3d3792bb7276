#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A directory tree built in a fresh temporary directory and removed afterwards. Paths and names
// are UTF-8 text on every platform:
//     TreeFixture tree;
//     tree.File("docs/a.txt", 1234).Dir("empty");
//     Listing(tree.Root());
class TreeFixture {
public:
    TreeFixture();
    ~TreeFixture();
    TreeFixture(const TreeFixture&) = delete;
    TreeFixture& operator=(const TreeFixture&) = delete;

    // The root directory, ending in the platform's separator.
    std::string Root() const;
    // The path of an entry below the root ("a/b" may use "/" on every platform).
    std::string Path(const std::string& relative) const;

    // A file of the given length (sparse), its parents created as needed.
    TreeFixture& File(const std::string& relative, uint64_t length = 0);
    TreeFixture& Dir(const std::string& relative);
    // Sets the last-write time, in seconds since 1970 UTC.
    TreeFixture& Time(const std::string& relative, int64_t seconds);
    TreeFixture& Text(const std::string& relative, const std::string& content);

    // The names of the entries in the root, sorted.
    std::vector<std::string> Entries() const;

private:
    std::filesystem::path m_root;
};

// The bytes of a file.
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void RemoveFile(const std::string& path);
