// The listing reader, fed any bytes as a document (seeded with the writer's own listings, plain
// and with every character beyond ASCII escaped). Whatever it is given, it either reads it to its
// end or refuses it with a problem that names the document and a place; the events it gives are
// well nested, the same at every reading, and their names hold no zero byte. A comparison of the
// document read back with itself runs to its end.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CDifferenceWriter.h"
#include "CJsonListingReader.h"
#include "CListingComparison.h"
#include "CListingIndex.h"
#include "FuzzCheck.h"

namespace {

// The events as lines; checks their nesting as they come.
class CheckedEvents : public CListingEvents {
public:
    void EnterDirectory() override {
        FUZZ_CHECK(depth == 0 || lastEntered);
        lastEntered = false;
        depth++;
        lines.push_back("enter");
    }
    void Entry(const CListedEntry& entry) override {
        FUZZ_CHECK(depth > 0);
        FUZZ_CHECK(entry.name.find('\0') == std::string_view::npos);
        FUZZ_CHECK(!entry.entered || entry.isDirectory);
        lastEntered = entry.entered;
        lines.push_back(std::string(entry.isDirectory ? "d " : "f ") + std::string(entry.name) +
                        (entry.hasSize ? " " + std::to_string(entry.size) : " ?") +
                        (entry.hasTime ? " " + std::to_string(entry.modified.GetTime()) : " ?"));
    }
    void LeaveDirectory(bool complete) override {
        FUZZ_CHECK(depth > 0 && !lastEntered);
        depth--;
        lines.push_back(complete ? "leave" : "leave incomplete");
    }

    size_t depth = 0;
    bool lastEntered = false;
    std::vector<std::string> lines;
};

class NoDifferences : public CDifferenceWriter {
public:
    void Begin(const CString&, const CString&) override {}
    void Added(std::string_view) override {}
    void Removed(std::string_view) override {}
    void Changed(std::string_view, const CChange&) override {}
    void End(const CDifferenceCounts&) override {}
};

const std::string& DocumentPath() {
    static const std::string path = [] {
        char name[] = "/tmp/quorvel-fuzz-listing-XXXXXX";
        const int fd = mkstemp(name);
        FUZZ_CHECK(fd >= 0);
        close(fd);
        return std::string(name);
    }();
    return path;
}

// Reads the document; true when it was read to its end.
bool ReadOnce(CheckedEvents& events, CString& problem) {
    CJsonListingReader reader;
    const bool read = reader.Open(DocumentPath().c_str()) && reader.Read(events);
    problem = reader.Problem();
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(DocumentPath().c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    CheckedEvents first, second;
    CString problem, again;
    const bool read = ReadOnce(first, problem);
    FUZZ_CHECK(ReadOnce(second, again) == read);
    FUZZ_CHECK(first.lines == second.lines);
    FUZZ_CHECK(problem == again);
    if (!read) {
        const std::string said = problem.GetString();
        FUZZ_CHECK(said.rfind(DocumentPath(), 0) == 0);
        FUZZ_CHECK(said.find("line ") != std::string::npos ||
                   said.find("cannot be read") != std::string::npos);
        return 0;
    }
    FUZZ_CHECK(first.depth == 0);

    CJsonListingReader oldReader, newReader;
    CListingIndex index;
    FUZZ_CHECK(oldReader.Open(DocumentPath().c_str()) && oldReader.Read(index));
    NoDifferences differences;
    CListingComparison comparison(index, differences, '/');
    FUZZ_CHECK(newReader.Open(DocumentPath().c_str()) && newReader.Read(comparison));
    FUZZ_CHECK(comparison.Complete());
    return 0;
}
