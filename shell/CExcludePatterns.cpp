#include "CExcludePatterns.h"

#include <string_view>

namespace {

const char kSeparator = ';';
// What no name of a Windows folder holds, besides the control characters: a pattern with one of
// them would leave nothing out. A backslash would also read as the pattern's escape, which a
// user meaning a path does not want.
const char kNotInNames[] = "\\/:\"<>|";

size_t FindNotInNames(std::string_view part) {
    for (size_t i = 0; i < part.size(); i++) {
        if (static_cast<unsigned char>(part[i]) < 0x20 ||
            std::string_view(kNotInNames).find(part[i]) != std::string_view::npos)
            return i;
    }
    return std::string_view::npos;
}

std::string_view Trimmed(std::string_view part) {
    const size_t begin = part.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return part.substr(begin, part.find_last_not_of(' ') - begin + 1);
}

// Calls take(part) for each part between separators, blanks trimmed; false as soon as take does.
template <typename Take>
bool ForEachPart(std::string_view text, Take take) {
    for (size_t begin = 0;;) {
        const size_t end = text.find(kSeparator, begin);
        if (!take(Trimmed(text.substr(begin, end - begin))))
            return false;
        if (end == std::string_view::npos)
            return true;
        begin = end + 1;
    }
}

}  // namespace

std::vector<CString> CExcludePatterns::Split(const CString& text) {
    std::vector<CString> patterns;
    ForEachPart(text.View(), [&](std::string_view part) {
        if (!part.empty())
            patterns.emplace_back(part);
        return true;
    });
    return patterns;
}

// An empty text leaves nothing out and is fine; an empty part among others is a slip of typing.
bool CExcludePatterns::Check(const CString& text, CString& notice) {
    if (Trimmed(text.View()).empty())
        return true;
    return ForEachPart(text.View(), [&](std::string_view part) {
        if (part.empty()) {
            notice = "Leave out: \"" + text +
                     "\" has an empty pattern. Separate the patterns by one \";\" each.";
            return false;
        }
        const size_t bad = FindNotInNames(part);
        if (bad == std::string_view::npos)
            return true;
        notice = "Leave out: the pattern \"" + CString(part) + "\" holds \"" +
                 CString(part.substr(bad, 1)) +
                 "\", which no name holds. A pattern is matched against a name alone, without "
                 "its folder.";
        return false;
    });
}
