#pragma once

#include <cstdint>
#include <string_view>

#include "CFileChecksum.h"
#include "CTime.h"

// One entry as a listing holds it, from a walk or read back from a listing document.
struct CListedEntry {
    std::string_view name;  // the name's bytes, valid during the call
    bool isDirectory = false;
    bool isLink = false;
    bool hasSize = false;  // files have their size
    uint64_t size = 0;
    bool hasTime = false;  // false when the time was unknown
    CTime modified;
    CFileChecksum checksum;
    bool entered = false;  // a directory whose own entries follow
};

// What a walk finds, entry by entry, in the order of its listing: first EnterDirectory for the
// listed directory, then its entries; a directory that is entered is followed at once by its own
// EnterDirectory, its entries and LeaveDirectory; LeaveDirectory ends each directory. The walk
// of a folder and the reading of a listing both tell it so, so that a comparison takes either.
class CListingEvents {
public:
    virtual ~CListingEvents() = default;

    virtual void EnterDirectory() = 0;
    virtual void Entry(const CListedEntry& entry) = 0;
    // complete is false for a directory that could not be read in full: it may hold more than
    // its entries told.
    virtual void LeaveDirectory(bool complete) = 0;
};
