/*
 * Filesystem changes for the read-ahead tests done with POSIX calls, each returning whether it
 * succeeded; only a failed link also fails the running test.
 */
#include "ReadAheadSeam.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

bool MakeDirectoryLink(const std::string& target, const std::string& path) {
    const bool made = symlink(target.c_str(), path.c_str()) == 0;
    EXPECT_TRUE(made) << path;
    return made;
}

bool MoveEntry(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveEmptyDirectory(const std::string& path) {
    return rmdir(path.c_str()) == 0;
}
