#pragma once

#include <string>

// What the host-independent read-ahead tests need from each host's read-ahead and file system.

// A link named path to the directory target (a name beside it), where the host's tests can
// make one; false where they cannot.
bool MakeDirectoryLink(const std::string& target, const std::string& path);
// Renames from to to, and removes an empty directory: false where it failed.
bool MoveEntry(const std::string& from, const std::string& to);
bool RemoveEmptyDirectory(const std::string& path);
