#include "FoldingCases.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "FoldingCasesText.h"

namespace {

// Covers code points up to 0xFFFF in one to three bytes. For example, 0xE9 gives 0xC0|3 = 0xC3,
// then 0x80|0x29 = 0xA9.
void AppendUtf8(unsigned long code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // An escape needs six characters, the backslash, the u and four hex digits; a shorter tail
        // is copied as it is. The i += 5 plus the loop's increment skips all six.
        if (text.compare(i, 2, "\\u") == 0 && i + 6 <= text.size()) {
            AppendUtf8(std::strtoul(text.substr(i + 2, 4).c_str(), nullptr, 16), out);
            i += 5;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::vector<FoldingCase> FoldingCases() {
    std::vector<FoldingCase> cases;
    std::istringstream lines(kFoldingCasesText);
    std::string line;
    while (std::getline(lines, line)) {
        // Blank lines and lines starting with # are passed over.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream columns(line);
        std::string field;
        while (std::getline(columns, field, '\t')) fields.push_back(field);
        // A row without exactly four columns is dropped without complaint.
        if (fields.size() != 4)
            continue;
        cases.push_back(
            {Unescape(fields[0]), Unescape(fields[1]), fields[2] == "count", fields[3] == "yes"});
    }
    return cases;
}

std::vector<std::string> FoldingNames() {
    std::vector<std::string> names;
    for (const FoldingCase& row : FoldingCases()) {
        // The linear lookup keeps the order in which names first appear.
        if (std::find(names.begin(), names.end(), row.name) == names.end())
            names.push_back(row.name);
    }
    return names;
}
