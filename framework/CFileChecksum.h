#pragma once

#include <cstdint>

#include "CSha256.h"

// What became of one file's checksum.
struct CFileChecksum {
    enum State : uint8_t {
        kNone,   // not asked for, or not a regular file (a link, a pipe, a device)
        kDone,   // digest holds the file's SHA-256
        kFailed  // the file could not be read
    };
    State state = kNone;
    unsigned char digest[CSha256::kLength] = {};
};
