#pragma once

#include <cstdint>

// The catalogue's tables, in one place with their version. A change to them raises kVersion;
// a file of a higher version than this program knows is refused and never altered.
//
// volumes: one row per volume; its entries are the rows first_entry to last_entry, all of them
//   stored in one transaction, so that they take consecutive ids.
// entries: a folder's entries link to it by parent (0 for the listed directory's own entries).
//   kind holds the bits below; size is NULL for directories, modified when it was unknown,
//   sha256 when no checksum was taken.
// trigrams: the names' index (CTrigramIndex): for each volume (known by its first entry's id)
//   and each trigram of its names folded by CTextFold with their accents left out, the count
//   and the list of the entries whose name holds it, in one or more segments.
// properties: what the file's content depends on beside its tables, by key; kFolding is the
//   version of the folding the names were indexed with (CTextFold::Version).
//
// Version 2 added trigrams and properties, in place of the full-text table "names" of version 1.
// A file of version 1 is upgraded when it is next written (kCreate makes the tables it lacks,
// then kUpgradeFrom1), its names indexed again, as the folding they were indexed with is not
// known. Version 3 added trigram_counts, made from the lists of a file of version 2 when it is
// next written (kUpgradeFrom2); until then its names are searched through the lists alone.
struct CCatalogSchema {
    static const int kVersion = 3;
    // "QvCt" at the head of the file: a database of another program is refused.
    static const int32_t kApplicationId = 0x51764374;

    enum Kind { kDirectory = 1, kLink = 2, kEntered = 4, kPartial = 8 };

    static const char kCreate[];
    // From version 1, once the tables it lacks are made: what goes.
    static const char kUpgradeFrom1[];
    // From version 2: the counts made from the lists.
    static const char kUpgradeFrom2[];
    static const char kFolding[];
};
