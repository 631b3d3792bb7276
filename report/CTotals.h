#pragma once

#include <cstdint>

// What lies below a directory, at any depth: its files (every entry that is not a directory),
// the sum of their lengths, and its directories (links to directories included, their content
// not).
struct CTotals {
    uint64_t files = 0;
    uint64_t bytes = 0;
    uint64_t directories = 0;
    // A file below had a size that could not be looked up: bytes holds only the others'.
    bool bytesUnknown = false;

    CTotals& operator+=(const CTotals& other) {
        files += other.files;
        bytes += other.bytes;
        directories += other.directories;
        bytesUnknown = bytesUnknown || other.bytesUnknown;
        return *this;
    }
};
