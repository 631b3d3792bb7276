#include "ReadAheadSeam.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include "posix/CReadAhead.h"

void SetReadAheadEager(bool eager) {
    CReadAhead::SetEager(eager);
}

bool MakeDirectoryLink(const std::string& target, const std::string& path) {
    const bool made = symlink(target.c_str(), path.c_str()) == 0;
    EXPECT_TRUE(made) << path;
    return made;
}
