#pragma once

#include <cstdint>
#include <vector>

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
    std::vector<bool> fileIsLink;  // only for writers that show links
    CStringList subdirNames;
    std::vector<CTime> subdirDates;
    std::vector<bool> subdirIsLink;  // listed, but never entered
    // With totals: what lies below each subdirectory, and where its own contents were kept.
    std::vector<CTotals> subdirTotals;
    std::vector<uint64_t> subdirBlocks;
    // Why the directory could not be read in full, in the system's words; empty when it was.
    // What was read before a failure half way is listed all the same.
    CString failure;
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

    // Empties the lists and keeps their memory for the next directory at the same depth.
    void Clear() {
        fileNames.RemoveAll();
        fileSizes.clear();
        fileDates.clear();
        fileIsLink.clear();
        subdirNames.RemoveAll();
        subdirDates.clear();
        subdirIsLink.clear();
        subdirTotals.clear();
        subdirBlocks.clear();
        failure.Empty();
        fileOrder.clear();
        subdirOrder.clear();
    }
};
