#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "CString.h"
#include "CTime.h"
#include "CTotals.h"

// The texts that numbers, sizes, dates and annotations take in a listing, in one place for the
// text and HTML writers and for the progress window. The annotation switches count as on only
// when they hold exactly 1, as the stored settings always have.
class CEntryText {
public:
    // Room for 20 digits and three separators.
    static const size_t kSizeCapacity = 24;
    // "1,234,567": writes the number into out and tells its length.
    static size_t PutSizeText(uint64_t length, char* out);
    static CString FormatSizeText(uint64_t length);
    // "09/15/11"; empty for a time outside any calendar.
    static CString FormatDateText(CTime time);
    // "1 file", "2 files": a count with the thousands separators of sizes.
    static void AppendCount(CString& text, uint64_t count, std::string_view one,
                            std::string_view many);

    // "   ( 1,234,567 B, 09/15/11 )", with what the switches ask for.
    static void AppendFileAnnotation(CString& line, std::string_view sizeText,
                                     std::string_view dateText, int32_t bIncludeSize,
                                     int32_t bIncludeTime);
    // "   ( 09/15/11 )" when dates are asked for.
    static void AppendDirectoryAnnotation(CString& line, std::string_view dateText,
                                          int32_t bIncludeTime);
    // "52,340 B"; "at least 52,340 B" when the size of a file counted could not be looked up.
    static void AppendBytes(CString& line, uint64_t bytes, bool bytesUnknown);
    // A directory's annotation with totals: "   ( 2 files, 52,340 B, 08/01/11 )".
    static void AppendTotalsAnnotation(CString& line, const CTotals& totals,
                                       std::string_view dateText, int32_t bIncludeTime);
    // "3 directories, 4 files, 1,296,863 B".
    static CString FormatTotalsLine(const CTotals& totals);
    // A control character as a terminal shows it: "^A" for 0x01, "^J" for a line feed, "^?" for
    // 0x7F; other bytes as they are.
    static void AppendControl(CString& line, unsigned char c);
    // A name with its control characters so, so that it keeps to its line.
    static void AppendName(CString& line, std::string_view name);

private:
    // Whether one of the eight bytes at eight is a control character.
    static bool HoldsControl(const char* eight);
};
