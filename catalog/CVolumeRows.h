#pragma once

#include <cstdint>
#include <functional>

#include "CListingEvents.h"
#include "CSqlDatabase.h"

// Tells the rows of one volume again as the events of the walk that stored them. The rows come in
// the order they were stored, which is the order of their listing's events: each entered
// directory is followed by its own entries; so they are told folder by folder, and whatever takes
// a listing read back (an index, a comparison) takes a volume of the catalogue the same way.
class CVolumeRows {
public:
    // Tells the rows with ids first to last into events, the root's EnterDirectory first; stop is
    // asked between rows. False when the rows could not be read (the database's fault says why)
    // or when stop said so.
    static bool Tell(CSqlDatabase& database, int64_t first, int64_t last, CListingEvents& events,
                     const std::function<bool()>& stop = nullptr);
};
