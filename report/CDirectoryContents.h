#pragma once

#include <cstdint>
#include <vector>

#include "CFileChecksum.h"
#include "CString.h"
#include "CStringList.h"
#include "CTime.h"
#include "CTotals.h"

// What one directory holds, gathered completely before any of its lines is written. The file
// lists run in step, and so do the subdirectory lists. Sizes and dates are kept as numbers and
// turned into text when their line is written; a list that the job does not need stays empty.
struct CDirectoryContents {
    CStringList fileNames;
    std::vector<uint64_t> fileSizes;
    std::vector<CTime> fileDates;
    std::vector<bool> fileIsLink;              // only for writers that show links
    std::vector<CFileChecksum> fileChecksums;  // only for writers that show checksums
    CStringList checksumErrors;  // why each failed checksum failed, in the order listed
    CStringList subdirNames;
    std::vector<CTime> subdirDates;
    std::vector<bool> subdirIsLink;  // listed, but never entered
    // With totals: what lies below each subdirectory, and where its own contents were kept.
    std::vector<CTotals> subdirTotals;
    std::vector<uint64_t> subdirBlocks;
    // Entries whose size and date could not be looked up. Both lists stay empty while every
    // entry's could; once one could not, its list holds a number for each of its kind up to the
    // last such entry: 0 for an entry whose details are known, k for one whose lookup failed for
    // the k-th reason of detailsFailures. Such an entry's size and date in the lists above are
    // placeholders (0, an unknown time) that no writer shows as figures: use FileFailure and
    // SubdirFailure.
    std::vector<uint32_t> fileFailures;
    std::vector<uint32_t> subdirFailures;
    CStringList detailsFailures;  // each reason once, in the system's words
    // Why the directory could not be read in full, in the system's words; empty when it was.
    // What was read before a failure half way is listed all the same.
    CString failure;
    // Its entries are an archive's members (listed with --archives), not files of this machine.
    bool inArchive = false;
    // The order in which the entries are listed when it is not the order they were read in: at
    // position i comes the entry fileOrder[i]. Sorting only fills these, so that it moves no
    // names around, however large the directory.
    std::vector<uint32_t> fileOrder;
    std::vector<uint32_t> subdirOrder;

    // The index in the lists of the file or subdirectory listed at a position.
    size_t File(size_t position) const {
        return fileOrder.empty() ? position : fileOrder[position];
    }
    size_t Subdir(size_t position) const {
        return subdirOrder.empty() ? position : subdirOrder[position];
    }

    // Why the details of the file or subdirectory at an index are unknown; empty when known.
    std::string_view FileFailure(size_t f) const { return Failure(fileFailures, f); }
    std::string_view SubdirFailure(size_t s) const { return Failure(subdirFailures, s); }
    // Marks the last file or subdirectory added as one whose details are unknown.
    void DetailsFailed(bool subdir, std::string_view reason) {
        std::vector<uint32_t>& list = subdir ? subdirFailures : fileFailures;
        list.resize(subdir ? subdirNames.GetCount() : fileNames.GetCount());
        const size_t count = detailsFailures.GetCount();
        if (count == 0 || detailsFailures.GetAt(count - 1) != reason)
            detailsFailures.AddTail(reason);
        list.back() = static_cast<uint32_t>(detailsFailures.GetCount());
    }
    // Empties the lists and keeps their memory for the next directory at the same depth.
    void Clear() {
        fileNames.RemoveAll();
        fileSizes.clear();
        fileDates.clear();
        fileIsLink.clear();
        fileChecksums.clear();
        checksumErrors.RemoveAll();
        subdirNames.RemoveAll();
        subdirDates.clear();
        subdirIsLink.clear();
        subdirTotals.clear();
        subdirBlocks.clear();
        fileFailures.clear();
        subdirFailures.clear();
        detailsFailures.RemoveAll();
        failure.Empty();
        inArchive = false;
        fileOrder.clear();
        subdirOrder.clear();
    }

private:
    std::string_view Failure(const std::vector<uint32_t>& list, size_t index) const {
        if (index >= list.size() || list[index] == 0)
            return std::string_view();
        return detailsFailures.GetAt(list[index] - 1);
    }
};
