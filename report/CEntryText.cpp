#include "CEntryText.h"

#include <cstring>

using namespace std::string_view_literals;

size_t CEntryText::PutSizeText(uint64_t length, char* out) {
    char digits[20];
    size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + length % 10);
        length /= 10;
    } while (length != 0);
    // The separators go before the 3rd, 6th and 9th digit from the right, and no further: the
    // digits left of the third one stay together.
    size_t written = 0;
    for (size_t i = n; i-- > 0;) {
        out[written++] = digits[i];
        if (i == 9 || i == 6 || i == 3)
            out[written++] = ',';
    }
    return written;
}

CString CEntryText::FormatSizeText(uint64_t length) {
    char buffer[kSizeCapacity];
    return CString(buffer, PutSizeText(length, buffer));
}

CString CEntryText::FormatDateText(CTime time) {
    char buffer[8];
    return CString(buffer, time.FormatDate(buffer));
}

void CEntryText::AppendFileAnnotation(CString& line, std::string_view sizeText,
                                      std::string_view dateText, int32_t bIncludeSize,
                                      int32_t bIncludeTime) {
    if (bIncludeSize != 1 && bIncludeTime != 1)
        return;
    line += "   ( "sv;
    if (bIncludeSize == 1) {
        line += sizeText;
        line += " B, "sv;
    }
    if (bIncludeTime == 1) {
        line += dateText;
        line += " )"sv;
    } else {
        line += ")"sv;
    }
}

void CEntryText::AppendDirectoryAnnotation(CString& line, std::string_view dateText,
                                           int32_t bIncludeTime) {
    if (bIncludeTime != 1)
        return;
    line += "   ( "sv;
    line += dateText;
    line += " )"sv;
}

void CEntryText::AppendBytes(CString& line, uint64_t bytes, bool bytesUnknown) {
    char buffer[kSizeCapacity];
    if (bytesUnknown)
        line += "at least "sv;
    line += std::string_view(buffer, PutSizeText(bytes, buffer));
    line += " B"sv;
}

void CEntryText::AppendTotalsAnnotation(CString& line, const CTotals& totals,
                                        std::string_view dateText, int32_t bIncludeTime) {
    line += "   ( "sv;
    AppendCount(line, totals.files, "file"sv, "files"sv);
    line += ", "sv;
    AppendBytes(line, totals.bytes, totals.bytesUnknown);
    if (bIncludeTime == 1) {
        line += ", "sv;
        line += dateText;
    }
    line += " )"sv;
}

CString CEntryText::FormatTotalsLine(const CTotals& totals) {
    CString line;
    AppendCount(line, totals.directories, "directory"sv, "directories"sv);
    line += ", "sv;
    AppendCount(line, totals.files, "file"sv, "files"sv);
    line += ", "sv;
    AppendBytes(line, totals.bytes, totals.bytesUnknown);
    return line;
}

void CEntryText::AppendCount(CString& text, uint64_t count, std::string_view one,
                             std::string_view many) {
    char buffer[kSizeCapacity];
    text += std::string_view(buffer, PutSizeText(count, buffer));
    text += ' ';
    text += count == 1 ? one : many;
}

void CEntryText::AppendControl(CString& line, unsigned char c) {
    line += '^';
    line += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
}

// The runs between control characters go in whole, found eight bytes at a time: a search may
// print a million names, and nearly none holds one.
void CEntryText::AppendName(CString& line, std::string_view name) {
    size_t run = 0;
    size_t i = 0;
    while (i < name.size()) {
        if (i + 8 <= name.size() && !HoldsControl(name.data() + i)) {
            i += 8;
            continue;
        }
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            line += name.substr(run, i - run);
            AppendControl(line, byte);
            run = i + 1;
        }
        i++;
    }
    line += name.substr(run);
}

// Whether one of the eight bytes is below 0x20 or is 0x7F: a byte below n gives a borrow into
// its top bit when n is taken from it, unless its top bit was set already (a byte of 0x80 or
// more); 0x7F is the byte that becomes zero when 0x7F is taken away by exclusive or.
bool CEntryText::HoldsControl(const char* eight) {
    uint64_t word;
    std::memcpy(&word, eight, sizeof word);
    const uint64_t ones = 0x0101010101010101ull, tops = 0x8080808080808080ull;
    const uint64_t below = (word - ones * 0x20) & ~word & tops;
    const uint64_t del = word ^ (ones * 0x7F);
    const uint64_t isDel = (del - ones) & ~del & tops;
    return (below | isDel) != 0;
}
