/*
 * Formats catalogue search results and the volume list for the command line in one of three forms,
 * fixed at construction: aligned text, CSV or one JSON document. Begin writes the CSV header or
 * the opening of the JSON document. Each Found call builds one entry in the shared m_line buffer
 * and writes it. End closes the JSON document. For JSON, PutJsonItem holds each finished object in
 * m_pending until the next one or EndJsonList arrives, so the calls must come in the order Begin,
 * Found, End. Volumes repeats the same pattern for the volume list, with its own header.
 */
#include "CCatalogPrinter.h"

#include <string>

#include "CConsole.h"
#include "CCsvWriter.h"
#include "CEntryText.h"
#include "CJsonWriter.h"

namespace {

// Plain decimal digits from std::to_string, for example 1536 becomes "1536". The CSV and JSON
// forms use this wherever a number field is written.
CString Number(uint64_t value) {
    return CString(std::to_string(value));
}

}  // namespace

// The stream is held by reference, so it must outlive the printer. The form never changes after
// construction, and every method branches on it.
CCatalogPrinter::CCatalogPrinter(CTextStream& output, Form form) : m_output(output), m_form(form) {}

// The catalogue polls this between rows. It reads only the console's interrupt flag, so nothing in
// the printer itself ends a search.
bool CCatalogPrinter::Cancelled() {
    return CConsole::Interrupted();
}

// Text output has no header, so nothing is written for kText. The CSV column names match the seven
// fields Found writes for each row, in the same order.
void CCatalogPrinter::Begin() {
    if (m_form == kJson)
        m_output.WriteLine("{\"results\": [");
    else if (m_form == kCsv)
        m_output.WriteLine("volume,path,type,size,modified,sha256,now");
}

// Only JSON needs closing. Text and CSV rows are complete once written, so End does nothing for
// them.
void CCatalogPrinter::End() {
    if (m_form == kJson)
        EndJsonList();
}

// Each JSON item waits for the next one, so that only the last goes without a comma.
void CCatalogPrinter::PutJsonItem() {
    // Worked example with items A, B and C: A is only held; B writes "A,"; C writes "B,";
    // EndJsonList then writes "C" with no comma.
    if (m_bPending)
        m_output.WriteLine((m_pending + ",").View());
    m_pending = m_line;
    m_bPending = true;
}

// Writes the held item without a comma, then closes the array and the object. With no items, the
// output is just the opening line followed by "]}". Clearing m_bPending lets a later list start
// fresh.
void CCatalogPrinter::EndJsonList() {
    if (m_bPending)
        m_output.WriteLine(m_pending.View());
    m_bPending = false;
    m_output.WriteLine("]}");
}

// Local time: "2011-09-15 10:00" in text, the listing's own timestamp in JSON and CSV.
void CCatalogPrinter::AppendTime(CString& line, bool hasTime, CTime time, bool iso) {
    char text[CLocalCalendar::kTimestampLength];
    // A missing time and a formatted length of zero both fall to the unknown case below.
    const size_t length = hasTime ? m_calendar.FormatTimestamp(time, text) : 0;
    if (length == 0) {
        // An unknown time becomes null in JSON, an empty field in CSV and "-" in text.
        line += iso ? (m_form == kJson ? "null" : "") : "-";
        return;
    }
    if (iso) {
        if (m_form == kJson)
            line += '"';
        line += std::string_view(text, length);
        if (m_form == kJson)
            line += '"';
        return;
    }
    // The text form keeps only the first 16 characters, the length of the example above, after
    // setting index 10 to a space between the date and the time.
    text[10] = ' ';
    line += std::string_view(text, 16);
}

// A CSV field as the listing writes it, so that every name comes back whole.
void CCatalogPrinter::AppendField(CString& line, std::string_view text) {
    CCsvWriter::AppendField(line, text);
}

// "key": "text", or "key_bytes" in hexadecimal when text is not UTF-8, as the listing does.
void CCatalogPrinter::AppendJsonPath(CString& line, std::string_view key, std::string_view text) {
    // The length saved here lets the whole key-value pair be undone if the text turns out not to
    // be UTF-8.
    const size_t before = line.GetLength();
    line += '"';
    line += key;
    line += "\": ";
    if (CJsonWriter::AppendString(line, text))
        return;
    // Undoes the partly written pair, then writes the raw bytes as hexadecimal under the key with
    // "_bytes" added, so "path" becomes "path_bytes".
    line.Truncate(before);
    line += '"';
    line += key;
    line += "_bytes\": \"";
    CJsonWriter::AppendHex(line, text);
    line += '"';
}

void CCatalogPrinter::Found(const CCatalogResult& result) {
    std::string digest;
    // The SHA-256 is shown only when the checksum finished. In any other state the digest stays
    // empty, so CSV gets an empty field and JSON leaves the key out.
    if (result.checksum.state == CFileChecksum::kDone) {
        CString hex;
        CJsonWriter::AppendHex(
            hex, std::string_view(reinterpret_cast<const char*>(result.checksum.digest),
                                  CSha256::kLength));
        digest = std::string(hex.View());
    }
    // If both flags are set, the entry counts as a directory, not a link.
    const char* type = result.isDirectory ? "dir" : result.isLink ? "link" : "file";
    // m_line is reused for every row, so it must be emptied before a new row is built.
    m_line.Empty();
    if (m_form == kText) {
        // Control characters as the page shows them, so that each entry keeps to one line.
        CEntryText::AppendName(m_line, result.volume->name.View());
        m_line += "  ";
        CEntryText::AppendName(m_line, result.path.View());
        m_line += "  ";
        if (result.hasSize) {
            m_line += CEntryText::FormatSizeText(result.size);
            m_line += " B";
        } else {
            m_line += "-";
        }
        m_line += "  ";
        AppendTime(m_line, result.hasTime, result.modified, false);
        if (!result.nowAt.IsEmpty()) {
            m_line += "  now at ";
            CEntryText::AppendName(m_line, result.nowAt.View());
        }
    } else if (m_form == kCsv) {
        AppendField(m_line, result.volume->name.View());
        m_line += ',';
        AppendField(m_line, result.path.View());
        m_line += ',';
        m_line += type;
        m_line += ',';
        // With no known size, the field stays empty between its two commas.
        if (result.hasSize)
            m_line += Number(result.size);
        m_line += ',';
        AppendTime(m_line, result.hasTime, result.modified, true);
        m_line += ',';
        m_line += std::string_view(digest);
        m_line += ',';
        AppendField(m_line, result.nowAt.View());
    } else {
        m_line += "{";
        AppendJsonPath(m_line, "volume", result.volume->name.View());
        m_line += ", ";
        AppendJsonPath(m_line, "path", result.path.View());
        m_line += ", \"type\": \"";
        m_line += type;
        m_line += "\", \"size\": ";
        m_line += result.hasSize ? Number(result.size) : CString("null");
        m_line += ", \"modified\": ";
        AppendTime(m_line, result.hasTime, result.modified, true);
        // The sha256 and now keys are left out of the object rather than written as null.
        if (!digest.empty())
            m_line += ", \"sha256\": \"" + CString(digest) + "\"";
        if (!result.nowAt.IsEmpty()) {
            m_line += ", ";
            AppendJsonPath(m_line, "now", result.nowAt.View());
        }
        m_line += "}";
        // JSON counts the entry and returns here, because PutJsonItem writes the line later and
        // the WriteLine below must not run.
        m_nFound++;
        PutJsonItem();
        return;
    }
    m_nFound++;
    // A quoted field's line breaks are the name's own: written as they are.
    if (m_form == kCsv)
        m_output.WriteRecord(m_line.View());
    else
        m_output.WriteLine(m_line.View());
}

// The volume list is a document of its own, with its own header or opening line. It does not use
// Begin or End.
void CCatalogPrinter::Volumes(const std::vector<CCatalogVolume>& volumes) {
    if (m_form == kJson)
        m_output.WriteLine("{\"volumes\": [");
    else if (m_form == kCsv)
        m_output.WriteLine(
            "name,label,serial,file_system,root,listed,entries,total_size,"
            "capacity,free,note");
    for (const CCatalogVolume& volume : volumes) Volume(volume);
    if (m_form == kJson)
        EndJsonList();
}

void CCatalogPrinter::Volume(const CCatalogVolume& volume) {
    const CVolumeIdentity& identity = volume.identity;
    m_line.Empty();
    if (m_form == kText) {
        // NAME  LABEL  SERIAL  ROOT  LISTED  ENTRIES  SIZE  FREE  NOTE: "-" where nothing is
        // known. The serial and the root tell apart two volumes of one label.
        const CString unknown = "-";
        // An empty label or serial shows as "-", so the columns keep their places. For example, a
        // volume with no label reads "NAME  -  SERIAL  ROOT".
        m_line += volume.name + "  " + (identity.label.IsEmpty() ? unknown : identity.label) +
                  "  " + (identity.serial.IsEmpty() ? unknown : identity.serial) + "  " +
                  volume.root + "  ";
        AppendTime(m_line, true, volume.listed, false);
        m_line += "  ";
        CEntryText::AppendCount(m_line, volume.entries, "entry", "entries");
        m_line += "  " + CEntryText::FormatSizeText(volume.totalSize) + " B  ";
        if (identity.hasSpace)
            m_line += CEntryText::FormatSizeText(identity.free) + " B free";
        else
            m_line += "free space unknown";
        if (!volume.note.IsEmpty())
            m_line += "  " + volume.note;
    } else if (m_form == kCsv) {
        const std::string_view fields[] = {volume.name.View(), identity.label.View(),
                                           identity.serial.View(), identity.fileSystem.View(),
                                           volume.root.View()};
        // Each of the five text fields is followed by a comma, so the listed time lands in the
        // sixth column.
        for (std::string_view field : fields) {
            AppendField(m_line, field);
            m_line += ',';
        }
        AppendTime(m_line, true, volume.listed, true);
        m_line += "," + Number(volume.entries) + "," + Number(volume.totalSize) + ",";
        // With space figures this writes "capacity,free". Without them, the single comma leaves
        // capacity and free as two empty fields. In both cases the comma below starts the note.
        if (identity.hasSpace)
            m_line += Number(identity.capacity) + "," + Number(identity.free);
        else
            m_line += ",";
        m_line += ',';
        AppendField(m_line, volume.note.View());
    } else {
        m_line += "{";
        AppendJsonPath(m_line, "name", volume.name.View());
        const std::pair<const char*, std::string_view> texts[] = {
            {"label", identity.label.View()},
            {"serial", identity.serial.View()},
            {"file_system", identity.fileSystem.View()},
            {"root", volume.root.View()}};
        for (const auto& text : texts) {
            m_line += ", ";
            AppendJsonPath(m_line, text.first, text.second);
        }
        m_line += ", \"listed\": ";
        AppendTime(m_line, true, volume.listed, true);
        m_line += ", \"entries\": " + Number(volume.entries) +
                  ", \"total_size\": " + Number(volume.totalSize);
        m_line += ", \"capacity\": " +
                  CString(identity.hasSpace ? Number(identity.capacity) : CString("null"));
        m_line +=
            ", \"free\": " + CString(identity.hasSpace ? Number(identity.free) : CString("null"));
        m_line += ", ";
        AppendJsonPath(m_line, "note", volume.note.View());
        m_line += "}";
        // Held like the result items, so the EndJsonList call in Volumes drops the comma after the
        // last volume.
        PutJsonItem();
        return;
    }
    m_output.WriteLine(m_line.View());
}
