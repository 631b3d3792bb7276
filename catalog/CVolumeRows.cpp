/*
 * Replays a range of catalogue rows, read in id order, as the enter, entry and leave events of a
 * directory walk. A stack of open folders tracks nesting: a row whose parent is not the top folder
 * closes folders until it is, and a row marked entered opens a new one.
 */
#include "CVolumeRows.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "CCatalogSchema.h"

bool CVolumeRows::Tell(CSqlDatabase& database, int64_t first, int64_t last, CListingEvents& events,
                       const std::function<bool()>& stop) {
    CSqlStatement rows;
    if (!rows.Prepare(database,
                      "SELECT id, parent, name, kind, size, modified, sha256 FROM entries "
                      "WHERE id BETWEEN ?1 AND ?2 ORDER BY id") ||
        !rows.BindInt(1, first) || !rows.BindInt(2, last))
        return false;
    // The root is folder 0, read in full; the loop never pops it, so a row with an unknown parent
    // closes everything down to the root.
    std::vector<std::pair<int64_t, bool>> open = {{0, true}};  // folder, read in full
    events.EnterDirectory();
    CSqlStatement::Step step;
    size_t told = 0;
    while ((step = rows.Next()) == CSqlStatement::kRow) {
        // Stop is asked once every 1024 rows.
        if (stop && ++told % 1024 == 0 && stop())
            return false;
        const int64_t id = rows.Int(0), parent = rows.Int(1), kind = rows.Int(3);
        while (open.size() > 1 && open.back().first != parent) {
            events.LeaveDirectory(open.back().second);
            open.pop_back();
        }
        CListedEntry entry;
        entry.name = rows.Text(2);
        entry.isDirectory = kind & CCatalogSchema::kDirectory;
        entry.isLink = kind & CCatalogSchema::kLink;
        entry.entered = kind & CCatalogSchema::kEntered;
        entry.hasSize = !rows.IsNull(4);
        entry.size = static_cast<uint64_t>(rows.Int(4));
        entry.hasTime = !rows.IsNull(5);
        entry.modified = CTime(rows.Int(5));
        const std::string_view digest = rows.Blob(6);
        // Only a blob of exactly SHA-256 length becomes a done checksum; a null or other blob
        // leaves the default.
        if (digest.size() == CSha256::kLength) {
            entry.checksum.state = CFileChecksum::kDone;
            std::copy(digest.begin(), digest.end(), entry.checksum.digest);
        }
        events.Entry(entry);
        if (entry.entered) {
            events.EnterDirectory();
            // A folder counts as complete unless its row carries the partial flag.
            open.push_back({id, !(kind & CCatalogSchema::kPartial)});
        }
    }
    // Closes every folder still open, the root last, so each EnterDirectory is matched by a
    // LeaveDirectory.
    while (!open.empty()) {
        events.LeaveDirectory(open.back().second);
        open.pop_back();
    }
    return step != CSqlStatement::kError;
}
