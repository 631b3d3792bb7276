#pragma once

#include <string>

// What the host-independent read-ahead tests need from each host's read-ahead and file system.

// Reads ahead from the start and never rests, also on a cached tree made just before.
void SetReadAheadEager(bool eager);
// A link named path to the directory target (a name beside it), where the host's tests can
// make one; false where they cannot.
bool MakeDirectoryLink(const std::string& target, const std::string& path);
