#include "ReadAheadSeam.h"

#include "win32/CReadAhead.h"

void SetReadAheadEager(bool eager) {
    CReadAhead::SetEager(eager);
}

// A symbolic link needs a privilege that the tests do not count on.
bool MakeDirectoryLink(const std::string&, const std::string&) {
    return false;
}
