// The command line's reader, fed any arguments: the input is the arguments, separated by zero
// bytes. Whatever it is given, it ends, and what it accepts is a usable call.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CCommandLine.h"
#include "FuzzCheck.h"

namespace {

bool IsSuffixOfAny(std::string_view text, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.size() >= text.size() &&
            std::string_view(argument).substr(argument.size() - text.size()) == text)
            return true;
    }
    return false;
}

bool IsOneOf(std::string_view text, const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == text)
            return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments{"quorvel"};
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (size_t end; !rest.empty(); rest.remove_prefix(end == rest.npos ? rest.size() : end + 1)) {
        end = rest.find('\0');
        arguments.emplace_back(rest.substr(0, end));
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());

    CCommandLine line;
    const bool accepted = line.Parse(argc, argv.data());
    if (!accepted) {
        FUZZ_CHECK(!line.m_strError.IsEmpty());
        return 0;
    }
    FUZZ_CHECK(line.m_strError.IsEmpty());
    // A catalogue's command names volumes or listings, not the directory of a listing.
    if (line.m_action == CCommandLine::kListing &&
        line.m_catalogCommand == CCommandLine::kNoCatalog) {
        FUZZ_CHECK(!line.m_strDirectory.IsEmpty());
        // Without a DIRECTORY the current one is listed.
        FUZZ_CHECK(line.m_strDirectory.View() == "." ||
                   IsOneOf(line.m_strDirectory.View(), arguments));
        FUZZ_CHECK(!(line.m_bReplace && line.m_bAppend));
        FUZZ_CHECK(line.m_bHasOutput || (!line.m_bReplace && !line.m_bAppend));
    }
    if (line.m_bHasOutput)
        FUZZ_CHECK(IsSuffixOfAny(line.m_strOutputFile.View(), arguments));
    // The same arguments are read the same way again.
    CCommandLine again;
    FUZZ_CHECK(again.Parse(argc, argv.data()));
    FUZZ_CHECK(again.m_action == line.m_action && again.m_options.view == line.m_options.view &&
               again.m_options.sizes == line.m_options.sizes &&
               again.m_options.dates == line.m_options.dates && again.m_bLf == line.m_bLf &&
               again.m_strDirectory == line.m_strDirectory &&
               again.m_strOutputFile == line.m_strOutputFile);
    return 0;
}
