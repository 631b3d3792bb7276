#include "ReadAheadSeam.h"

#include <windows.h>

#include "WideText.h"

// A symbolic link needs a privilege that the tests do not count on.
bool MakeDirectoryLink(const std::string&, const std::string&) {
    return false;
}

bool MoveEntry(const std::string& from, const std::string& to) {
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), 0) != 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return RemoveDirectoryW(Wide(path).c_str()) != 0;
}
