/*
 * Reads a listing written as JSON, streaming the file through a 64 KiB buffer and parsing by hand
 * instead of building a tree. Open resets all state and reads the head up to the opening of the
 * outermost "entries" array. Read then walks the entries depth first, telling the events of each
 * entry and of each directory entered and left. Every step returns false on a fault, and the
 * Damaged family records only the first fault in m_problem; a fault met at the end of the input is
 * told as the listing being cut off. Line and column are counted as bytes are taken, and the place
 * of the last value is kept for faults found only after that value has been read.
 */
#include "CJsonListingReader.h"

#include "CJsonWriter.h"

using namespace std::string_view_literals;

namespace {

// How much each Fill reads into m_buffer; Peek refills only once m_pos reaches m_end.
const size_t kChunk = 64 * 1024;
// No name or path of any file system comes near this; a longer string is no listing's.
const size_t kLongestString = 1 << 20;

// Either case is taken: 'b' and 'B' both give 11; every other character gives -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A name's bytes given in hexadecimal may hold any byte but this one, as a name's characters
// may be any but \u0000.
const char kNulByte[] = "the byte 00, which no name can hold";

// The bytes that hexadecimal digits stand for; false when hex is not an even run of digits.
bool DecodeHex(std::string_view hex, std::string& bytes) {
    bytes.clear();
    // An odd count would leave half a byte, so "abc" is refused; an empty run gives no bytes and
    // succeeds.
    if (hex.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0)
            return false;
        // The first digit is the high half: "4f" gives 4 << 4 | 15, the byte 0x4F.
        bytes += static_cast<char>(high << 4 | low);
    }
    return true;
}

// One to four bytes, chosen by range. ReadCodePoint passes no surrogates, and a pair gives at most
// 0x10FFFF. For U+00E9: 0xE9 >> 6 is 3, giving 0xC3, then 0x80 | 0x29 gives 0xA9.
void AppendUtf8(std::string& text, uint32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | code >> 6);
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | code >> 12);
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | code >> 18);
        text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Signs are not digits. The caller must make sure text holds at + count characters; ParseTimestamp
// checks the length before every call.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
    value = 0;
    for (size_t i = at; i < at + count; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Years are counted from March, so the leap day ends a year; January and February belong to
    // the year before.
    year -= month <= 2;
    // Floors the division for negative years, which plain division would round toward zero.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Day within a year that starts on March 1: March 1 gives 0, and January 1 (month + 9 = 10)
    // gives (1530 + 2) / 5 = 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the count of days from March 1 of year 0 to the epoch, so the epoch's own day
    // comes out as 0.
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

// Only two forms are taken: 20 characters ending in Z, or 25 ending in +HH:MM or -HH:MM; there is
// no fraction of a second. Day 31 is let through in any month, and second 60 is allowed.
bool CJsonListingReader::ParseTimestamp(std::string_view text, CTime& time) {
    int year, month, day, hour, minute, second;
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || !Digits(text, 0, 4, year) ||
        !Digits(text, 5, 2, month) || !Digits(text, 8, 2, day) || !Digits(text, 11, 2, hour) ||
        !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second) || month < 1 || month > 12 ||
        day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    int64_t offset = 0;
    if (text.size() == 20) {
        if (text[19] != 'Z')
            return false;
    } else {
        int offsetHours, offsetMinutes;
        if (text.size() != 25 || (text[19] != '+' && text[19] != '-') || text[22] != ':' ||
            !Digits(text, 20, 2, offsetHours) || !Digits(text, 23, 2, offsetMinutes))
            return false;
        // An offset of -02:30 gives -(2 * 60 + 30) * 60 = -9000 seconds.
        offset = (offsetHours * 60 + offsetMinutes) * 60;
        if (text[19] == '-')
            offset = -offset;
    }
    // A local time is ahead of UTC by its offset, so the offset is subtracted: at +01:00, 3600
    // seconds come off.
    time = CTime(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
                 offset);
    return true;
}

// Resets everything, so one reader can be opened again. An empty buffer (m_pos equal to m_end)
// makes the first Peek read the file.
bool CJsonListingReader::Open(const CString& path) {
    m_path = path;
    m_problem.Empty();
    m_head = CListingHead();
    m_pos = m_end = 0;
    m_bAtEnd = false;
    m_line = m_column = 1;
    m_buffer.resize(kChunk);
    if (m_file.Open(path) != CInputFile::kOpened) {
        m_problem = path + " cannot be read: " + m_file.Reason();
        return false;
    }
    return ReadHead();
}

// The head up to the opening of the entries: it has to begin with what says the document is a
// listing of ours, and the layout has to be one this version knows.
bool CJsonListingReader::ReadHead() {
    SkipSpace();
    // When the read itself failed, Fill has already recorded why, and that is kept rather than
    // told as an empty document.
    if (Peek() < 0)
        return m_problem.IsEmpty() ? Foreign("it is empty") : false;
    // The place of the first key is kept, so Foreign tells where the document first differs.
    const bool brace = Peek() == '{';
    if (brace)
        Get(), SkipSpace();
    m_valueLine = m_line;
    m_valueColumn = m_column;
    // The commas chain the steps, and each one runs only when the one before it passed. The first
    // key must be "listing" with exactly that string value.
    if (!brace || Peek() != '"' || !ReadString(m_key) || m_key != "listing" ||
        (SkipSpace(), Peek() != ':') || (Get(), SkipSpace(), Peek() != '"') ||
        !ReadString(m_text) || m_text != "quorvel")
        return m_problem.IsEmpty() ? Foreign("it does not begin with {\"listing\": \"quorvel\"")
                                   : false;
    uint64_t layout = 0;
    // "layout" has to come directly after, before any other field.
    if (!Expect(',') || !ReadKey(m_key))
        return false;
    if (m_key != "layout")
        return Damaged("\"layout\" expected");
    // Kept before ReadNumber moves past the value, for the message below.
    const uint64_t line = m_valueLine, column = m_valueColumn;
    if (!ReadNumber(layout))
        return false;
    // Layouts from 1 up to the writer's kLayout are known; a larger one is refused instead of
    // being misread.
    if (layout < 1 || layout > static_cast<uint64_t>(CJsonWriter::kLayout)) {
        m_problem = m_path + " has layout " + CString(std::to_string(layout)) +
                    ", which this version of quorvel does not know (line " +
                    CString(std::to_string(line)) + ", column " + CString(std::to_string(column)) +
                    ")";
        return false;
    }
    m_head.layout = static_cast<int>(layout);
    // The other head fields come in any order until "entries", which ends the head: after its '['
    // Read starts at the first entry. Unknown keys are skipped.
    for (;;) {
        if (!Expect(',') || !ReadKey(m_key))
            return false;
        if (m_key == "entries")
            return Expect('[');
        if (m_key == "directory") {
            if (!ReadString(m_text))
                return false;
            m_head.directory = CString(m_text);
        } else if (m_key == "directory_bytes") {
            // Both fields set the directory, so whichever comes later wins.
            if (!ReadString(m_text) || !DecodeHex(m_text, m_name))
                return m_problem.IsEmpty() ? Damaged("hexadecimal digits expected") : false;
            if (m_name.find('\0') != std::string::npos)
                return DamagedValue(kNulByte);
            m_head.directory = CString(m_name);
        } else if (m_key == "options") {
            if (!ReadOptions())
                return false;
        } else if (m_key == "generated" && (SkipSpace(), Peek() == '"')) {
            // Only told on: a time the reader cannot take leaves the listing readable.
            if (!ReadString(m_text))
                return false;
            // hasGenerated stays false when the time cannot be parsed.
            m_head.hasGenerated = ParseTimestamp(m_text, m_head.generated);
        } else if (!SkipValue()) {
            return false;
        }
    }
}

bool CJsonListingReader::ReadOptions() {
    if (!Expect('{'))
        return false;
    SkipSpace();
    // An empty object of options is allowed.
    if (Peek() == '}')
        return Get(), true;
    for (;;) {
        if (!ReadKey(m_key))
            return false;
        uint64_t number;
        if (m_key == "exclude") {
            if (!Expect('['))
                return false;
            SkipSpace();
            // An empty array is closed here, and the loop does not run.
            bool more = Peek() != ']';
            if (!more)
                Get();
            while (more) {
                SkipSpace();
                if (!ReadString(m_text))
                    return false;
                m_head.excludes.push_back(CString(m_text));
                if (!AfterItem(more))
                    return false;
            }
        } else if (m_key == "max_depth") {
            if (!ReadNumber(number))
                return false;
            // The cap keeps the value within int before the cast.
            if (number > 1000000000)
                return Damaged("a depth too large");
            m_head.maxDepth = static_cast<int>(number);
        } else if (m_key == "archives") {
            if (!ReadNumber(number))
                return false;
            if (number > 1000000000)
                return Damaged("an archives' depth too large");
            m_head.archives = static_cast<int>(number);
        } else if (m_key == "checksum") {
            SkipSpace();
            // 't' asks for "true"; anything else must spell "false", or ReadWord fails.
            m_head.checksums = Peek() == 't';
            if (!ReadWord(m_head.checksums ? "true"sv : "false"sv))
                return false;
        } else if (!SkipValue()) {
            return false;
        }
        SkipSpace();
        if (Peek() == '}')
            return Get(), true;
        if (!Expect(','))
            return false;
    }
}

// The entries, depth first; a directory's "entries" come last among its fields, so that the
// directory is told before its content.
bool CJsonListingReader::Read(CListingEvents& events) {
    // The listed directory is entered first, at depth 1. Its entries array is the head's, and its
    // closing '}' is the document's own.
    events.EnterDirectory();
    size_t depth = 1;
    CListedEntry entry;
    SkipSpace();
    // For {"entries":[{"name":"a","type":"directory","entries":[]}]}, "a" is read and entered at
    // depth 2, its empty array ends at once, and ReadRest closes it. Then the outer array's ']'
    // and the document's '}' bring the depth to 0.
    bool more = Peek() != ']';
    if (!more)
        Get();
    for (;;) {
        if (more) {
            bool opensEntries = false;
            if (!ReadEntry(entry, opensEntries))
                return false;
            // Checked after each entry is read but before it is told; m_bStopped marks the stop,
            // and no problem is recorded for it.
            if (m_stop && m_stop()) {
                m_bStopped = true;
                return false;
            }
            events.Entry(entry);
            // Its entries follow at once, before anything else of the object; the object stays
            // open until ReadRest.
            if (opensEntries) {
                events.EnterDirectory();
                depth++;
                SkipSpace();
                more = Peek() != ']';
                if (!more)
                    Get();
                continue;
            }
            if (!AfterItem(more))
                return false;
            continue;
        }
        // An array of entries has ended: the rest of its directory's object says whether the
        // directory was read in full, then the next entry of its parent follows.
        bool complete = true;
        if (!ReadRest(complete))
            return false;
        events.LeaveDirectory(complete);
        if (--depth == 0)
            return ReadEnd();
        if (!AfterItem(more))
            return false;
    }
}

// Keys come in any order, except that "entries" ends the loop and leaves the object open. Name and
// type are required.
bool CJsonListingReader::ReadEntry(CListedEntry& entry, bool& opensEntries) {
    entry = CListedEntry();
    m_name.clear();
    m_nameBytes.clear();
    bool hasName = false, hasType = false, hasBytes = false;
    if (!Expect('{'))
        return false;
    SkipSpace();
    bool more = Peek() != '}';
    while (more) {
        if (!ReadKey(m_key))
            return false;
        if (m_key == "name") {
            // name_bytes wins over name whatever their order.
            if (!ReadString(m_name))
                return false;
            hasName = true;
        } else if (m_key == "name_bytes") {
            if (!ReadString(m_text) || !DecodeHex(m_text, m_nameBytes))
                return m_problem.IsEmpty() ? Damaged("hexadecimal digits expected") : false;
            if (m_nameBytes.find('\0') != std::string::npos)
                return DamagedValue(kNulByte);
            hasBytes = true;
        } else if (m_key == "type") {
            if (!ReadString(m_text))
                return false;
            if (m_text != "file" && m_text != "directory")
                return DamagedValue("a type that is neither \"file\" nor \"directory\"");
            entry.isDirectory = m_text == "directory";
            hasType = true;
        } else if (m_key == "size") {
            // null: a size that could not be looked up.
            SkipSpace();
            // A null size leaves hasSize false.
            if (Peek() == 'n') {
                if (!ReadWord("null"sv))
                    return false;
            } else {
                if (!ReadNumber(entry.size))
                    return false;
                entry.hasSize = true;
            }
        } else if (m_key == "modified") {
            SkipSpace();
            if (Peek() == 'n') {
                if (!ReadWord("null"sv))
                    return false;
            } else {
                if (!ReadString(m_text))
                    return false;
                if (!ParseTimestamp(m_text, entry.modified))
                    return DamagedValue("a time that is not one of a listing");
                entry.hasTime = true;
            }
        } else if (m_key == "link") {
            SkipSpace();
            entry.isLink = Peek() == 't';
            if (!ReadWord(entry.isLink ? "true"sv : "false"sv))
                return false;
        } else if (m_key == "sha256") {
            if (!ReadString(m_text))
                return false;
            // m_key is used as scratch for the digest's bytes; it is not read again as a key
            // before the next ReadKey.
            if (m_text.size() != 2 * CSha256::kLength || !DecodeHex(m_text, m_key))
                return DamagedValue("a checksum that is not 64 hexadecimal digits");
            m_key.copy(reinterpret_cast<char*>(entry.checksum.digest), CSha256::kLength);
            entry.checksum.state = CFileChecksum::kDone;
        } else if (m_key == "error") {
            if (!SkipValue())
                return false;
            // The value of "error" is not kept, only that there was one.
            entry.checksum.state = CFileChecksum::kFailed;
        } else if (m_key == "entries") {
            if (!Expect('['))
                return false;
            opensEntries = true;
            break;
        } else if (!SkipValue()) {
            return false;
        }
        SkipSpace();
        more = Peek() != '}';
        if (more && !Expect(','))
            return false;
    }
    // An empty object {} fails here.
    if (!hasName || !hasType)
        return Damaged("an entry without its name or type");
    if (opensEntries && !entry.isDirectory)
        return DamagedValue("a file with entries");
    // Without entries the loop stopped at '}', which is taken here; with entries the object stays
    // open.
    if (!opensEntries)
        Get();
    // A directory's size is the total below it, not one of its own; its "error" comes after its
    // entries (see ReadRest).
    if (entry.isDirectory) {
        entry.hasSize = false;
        entry.checksum = CFileChecksum();
    }
    entry.entered = opensEntries;
    // Bytes decoded from hexadecimal are taken over the escaped name.
    entry.name = hasBytes ? m_nameBytes : m_name;
    return true;
}

// The fields of a directory's object after its entries, up to its end: "error" when it could not
// be read in full; for the listed directory, the totals of the whole tree.
bool CJsonListingReader::ReadRest(bool& complete) {
    // Every field here follows a comma, because the entries array came before it. An "error" of
    // any value marks the directory as not read in full.
    for (;;) {
        SkipSpace();
        if (Peek() == '}')
            return Get(), true;
        if (!Expect(',') || !ReadKey(m_key))
            return false;
        if (m_key == "error")
            complete = false;
        if (!SkipValue())
            return false;
    }
}

// Nothing may follow the document.
bool CJsonListingReader::ReadEnd() {
    SkipSpace();
    if (Peek() >= 0)
        return Damaged("more after the end of the listing");
    // A read failure that Fill recorded at the end still makes the document fail.
    return m_problem.IsEmpty();
}

// After an item of an array: true in more when another follows.
bool CJsonListingReader::AfterItem(bool& more) {
    SkipSpace();
    if (Peek() == ']') {
        Get();
        more = false;
        return true;
    }
    more = true;
    // A comma is required unless the array closes, so a missing comma is a fault.
    return Expect(',');
}

// The value's place is kept, for a fault found once it has been read.
bool CJsonListingReader::ReadKey(std::string& key) {
    SkipSpace();
    if (!ReadString(key) || !Expect(':'))
        return false;
    SkipSpace();
    // Kept after the colon and the spaces, so DamagedValue points at the value's first character.
    m_valueLine = m_line;
    m_valueColumn = m_column;
    return true;
}

// Numbers of a listing are whole and not negative.
bool CJsonListingReader::ReadNumber(uint64_t& value) {
    SkipSpace();
    // No sign is taken, so a negative number is refused here. A fraction or exponent is left for
    // the caller, which then finds no ',' or '}'.
    if (Peek() < '0' || Peek() > '9')
        return Damaged("a number expected");
    value = 0;
    while (Peek() >= '0' && Peek() <= '9') {
        const uint64_t digit = static_cast<uint64_t>(Get() - '0');
        // This keeps value * 10 + digit within 64 bits. From 1844674407370955161, digit 5 reaches
        // UINT64_MAX, while digit 6 is refused because (UINT64_MAX - 6) / 10 is
        // 1844674407370955160.
        if (value > (UINT64_MAX - digit) / 10)
            return Damaged("a number too large");
        value = value * 10 + digit;
    }
    return true;
}

bool CJsonListingReader::ReadWord(std::string_view word) {
    SkipSpace();
    // Only the word's characters are checked; what follows is left for the caller.
    for (char c : word) {
        if (Peek() != c)
            return Damaged("true, false or null expected");
        Get();
    }
    return true;
}

bool CJsonListingReader::ReadString(std::string& text) {
    text.clear();
    SkipSpace();
    if (Peek() != '"')
        return Damaged("a string expected");
    // The place of the opening quote, for a string that is too long.
    const uint64_t line = m_line, column = m_column;
    Get();
    for (;;) {
        // The plain run up to the next quote, escape or control character goes at once.
        size_t run = m_pos;
        // The scan stays within what the buffer holds; a run cut by the buffer's end goes on after
        // Peek refills it.
        while (run < m_end) {
            const unsigned char c = static_cast<unsigned char>(m_buffer[run]);
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            run++;
        }
        text.append(m_buffer, m_pos, run - m_pos);
        // The column counts bytes, not characters.
        m_column += run - m_pos;
        m_pos = run;
        // Checked after each run, so a string may pass the limit by up to one buffer before it is
        // refused.
        if (text.size() > kLongestString)
            return DamagedAt(line, column, "a string longer than any name or path");
        const int c = Peek();
        if (c == '"') {
            Get();
            return true;
        }
        // At the end of input Damaged ignores the text and tells that the listing is cut off.
        if (c < 0)
            return Damaged("");
        // Raw control characters must be escaped inside a string.
        if (c < 0x20)
            return Damaged("a control character in a string");
        // Only a plain byte gets here, after a run ended at the buffer's end and Peek refilled it.
        if (c != '\\')
            continue;
        Get();
        // May be -1 at the end of input, which the default case tells as a cut-off.
        const int e = Get();
        switch (e) {
            case '"':
            case '\\':
            case '/':
                text += static_cast<char>(e);
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'u': {
                uint32_t code = 0;
                if (!ReadCodePoint(code))
                    return false;
                AppendUtf8(text, code);
                break;
            }
            default:
                return Damaged("an unknown escape in a string");
        }
    }
}

// The character of a \\u escape whose "\\u" has been read: a pair of surrogates, as tools that
// escape everything beyond ASCII write it, is one character. Half a pair stands for nothing, and
// no name holds a zero byte: both are refused rather than taken for another name.
bool CJsonListingReader::ReadCodePoint(uint32_t& code) {
    const uint64_t line = m_line, column = m_column - 2;
    if (!ReadHexQuad(code))
        return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
        uint32_t low = 0;
        if (Peek() == '\\' && (Get(), Peek() == 'u') && (Get(), ReadHexQuad(low)) &&
            low >= 0xDC00 && low <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            return true;
        }
        // Bad digits in the second escape have already been recorded by ReadHexQuad, so that fault
        // is kept.
        if (!m_problem.IsEmpty())
            return false;
    }
    if (code >= 0xD800 && code <= 0xDFFF)
        return DamagedAt(line, column, "half of a surrogate pair (\\uD800 to \\uDFFF) alone");
    if (code == 0)
        return DamagedAt(line, column, "\\u0000, which no name can hold");
    return true;
}

bool CJsonListingReader::ReadHexQuad(uint32_t& code) {
    code = 0;
    for (int i = 0; i < 4; i++) {
        // The end of input is caught before the cast, which would otherwise turn -1 into a
        // character.
        const int digit = Peek() < 0 ? -1 : HexValue(static_cast<char>(Peek()));
        if (digit < 0)
            return Damaged("four hexadecimal digits expected after \\u");
        Get();
        code = code << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// Any value, of whatever depth, without keeping it.
bool CJsonListingReader::SkipValue() {
    // Which bracket each open level closes with: one bit a level.
    std::vector<bool>& objects = m_skipping;
    // m_skipping is reused across calls as the stack of open levels. A single value outside any
    // array or object is read in one pass with depth 0.
    objects.clear();
    size_t depth = 0;
    do {
        SkipSpace();
        const int c = Peek();
        if (c == '"') {
            if (!ReadString(m_text))
                return false;
        } else if (c == '{' || c == '[') {
            Get();
            depth++;
            objects.push_back(c == '{');
            SkipSpace();
            // An empty object or array closes at once, and the closing loop below then follows.
            if (Peek() == (c == '{' ? '}' : ']')) {
                Get();
                depth--;
                objects.pop_back();
            } else if (c == '{') {
                // The first key of an object is read with its colon, so the loop goes on at its
                // value.
                if (!ReadKey(m_text))
                    return false;
                continue;
            } else {
                continue;
            }
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            // Any run of these characters is taken as one number, without checking its form.
            while (Peek() == '-' || Peek() == '+' || Peek() == '.' || Peek() == 'e' ||
                   Peek() == 'E' || (Peek() >= '0' && Peek() <= '9'))
                Get();
        } else if (c == 't' || c == 'f' || c == 'n') {
            if (!ReadWord(c == 't' ? "true"sv : c == 'f' ? "false"sv : "null"sv))
                return false;
        } else {
            return Damaged("a value expected");
        }
        // After a value inside an array or object: the next one, or the end of one or more.
        while (depth > 0) {
            SkipSpace();
            const int next = Peek();
            if (next == '}' || next == ']') {
                // The closing bracket must match the innermost open level: '[' closed by '}' is
                // refused.
                if ((next == '}') != objects.back())
                    return Damaged(objects.back() ? "\"}\" expected" : "\"]\" expected");
                Get();
                depth--;
                objects.pop_back();
                continue;
            }
            if (!Expect(','))
                return false;
            SkipSpace();
            // Inside an object this is the next key; once its colon is taken, the loop reads the
            // value.
            if (Peek() == '"') {
                // A key, when the next thing after it is a colon.
                if (!ReadString(m_text))
                    return false;
                SkipSpace();
                if (Peek() == ':') {
                    Get();
                    break;
                }
                continue;
            }
            break;
        }
    } while (depth > 0);
    return true;
}

bool CJsonListingReader::Expect(char c) {
    SkipSpace();
    if (Peek() != static_cast<unsigned char>(c)) {
        // Makes the message "\"c\" expected" on the stack, with no allocation.
        const char what[] = {'"', c, '"', ' ', 'e', 'x', 'p', 'e', 'c', 't', 'e', 'd', 0};
        return Damaged(what);
    }
    Get();
    return true;
}

void CJsonListingReader::SkipSpace() {
    for (;;) {
        const int c = Peek();
        // The column is set to 0 because Get adds one, so the next line's first character is at
        // column 1.
        if (c == '\n') {
            m_line++;
            m_column = 0;
        } else if (c != ' ' && c != '\r' && c != '\t') {
            return;
        }
        Get();
    }
}

int CJsonListingReader::Peek() {
    // -1 is the end of input or of a failed read; bytes come back as 0 to 255, so they never clash
    // with it.
    if (m_pos == m_end && !Fill())
        return -1;
    return static_cast<unsigned char>(m_buffer[m_pos]);
}

int CJsonListingReader::Get() {
    const int c = Peek();
    if (c >= 0) {
        m_pos++;
        m_column++;
    }
    return c;
}

bool CJsonListingReader::Fill() {
    // Once at the end, the reader stays there, and the closed file is not read again.
    if (m_bAtEnd)
        return false;
    m_pos = 0;
    m_end = m_file.Read(m_buffer.data(), m_buffer.size());
    if (m_end == 0) {
        m_bAtEnd = true;
        // A read failure is recorded only when no earlier fault is there.
        if (m_file.Failed() && m_problem.IsEmpty())
            m_problem = m_path + " cannot be read: " + m_file.Reason();
        m_file.Close();
    }
    return m_end > 0;
}

// Where the document first differs from the head of a listing.
bool CJsonListingReader::Foreign(const char* what) {
    // Uses the place kept in ReadHead, and writes over m_problem; ReadHead calls it only when
    // m_problem is empty.
    m_problem = m_path + " is not a listing of quorvel: " + what + " (line " +
                CString(std::to_string(m_valueLine)) + ", column " +
                CString(std::to_string(m_valueColumn)) + ")";
    return false;
}

bool CJsonListingReader::DamagedAt(uint64_t line, uint64_t column, const char* what) {
    if (!m_problem.IsEmpty())
        return false;
    // The line and column move to the fault only for the message; every caller returns false at
    // once.
    m_line = line;
    m_column = column;
    m_problem = m_path + " is damaged at line " + CString(std::to_string(line)) + ", column " +
                CString(std::to_string(column)) + ": " + what;
    return false;
}

bool CJsonListingReader::DamagedValue(const char* what) {
    m_line = m_valueLine;
    m_column = m_valueColumn;
    return Damaged(what);
}

// The first fault found is the one told. At the end of the document, the fault is that it ends
// there: it was cut off.
bool CJsonListingReader::Damaged(const char* what) {
    if (!m_problem.IsEmpty())
        return false;
    const CString where =
        "line " + CString(std::to_string(m_line)) + ", column " + CString(std::to_string(m_column));
    // Peek can call Fill, which may record a read failure; that failure is then kept over both
    // messages.
    if (Peek() < 0 && m_problem.IsEmpty())
        m_problem = m_path + " is cut off at " + where + ": the listing ends before it is complete";
    else if (m_problem.IsEmpty())
        m_problem = m_path + " is damaged at " + where + ": " + what;
    return false;
}
