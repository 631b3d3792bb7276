/*
 * Builds test trees inside a fresh, randomly named directory under the system temporary directory,
 * and the destructor removes that directory. Every path passes through FromText and ToText, so
 * UTF-8 strings map to std::filesystem paths the same way on every platform. The builders return
 * the fixture so calls can be chained. The free functions at the end read, test and remove files
 * by path.
 */
#include "TreeFixture.h"

#include "FileTimes.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The tests' paths are UTF-8 text on every platform; on Windows the standard library would take
// a narrow string in the ANSI code page instead. Elsewhere the bytes pass unchanged.
fs::path FromText(const std::string& text) {
    // Building from a u8string makes the bytes be taken as UTF-8 rather than in the narrow code
    // page.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string ToText(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TreeFixture::TreeFixture() {
    std::random_device random;
    for (;;) {
        m_root = fs::temp_directory_path() / ("quorvel-test-" + std::to_string(random()));
        // create_directory returns false when the name already exists, so another random number is
        // tried until a new directory is made. Other failures throw.
        if (fs::create_directory(m_root))
            break;
    }
}

TreeFixture::~TreeFixture() {
    std::error_code ignored;
    // Owner rights are added back to the root before removing it. Errors are swallowed so the
    // destructor never throws.
    fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
}

std::vector<std::string> TreeFixture::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.push_back(ToText(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string TreeFixture::Root() const {
    // Appending an empty element adds the trailing separator.
    return ToText(m_root / "");
}

std::string TreeFixture::Path(const std::string& relative) const {
    // make_preferred turns the "/" in relative into the platform's separator.
    return ToText(m_root / FromText(relative).make_preferred());
}

TreeFixture& TreeFixture::File(const std::string& relative, uint64_t length) {
    fs::path path = FromText(Path(relative));
    fs::create_directories(path.parent_path());
    // The temporary stream creates or empties the file and closes it at the end of this statement,
    // before resize_file extends it. A length of 0 leaves it empty.
    std::ofstream(path, std::ios::binary);
    if (length)
        fs::resize_file(path, length);
    return *this;
}

TreeFixture& TreeFixture::Dir(const std::string& relative) {
    fs::create_directories(FromText(Path(relative)));
    return *this;
}

TreeFixture& TreeFixture::Time(const std::string& relative, int64_t seconds) {
    SetLastWriteTime(Path(relative), seconds);
    return *this;
}

TreeFixture& TreeFixture::Text(const std::string& relative, const std::string& content) {
    fs::path path = FromText(Path(relative));
    fs::create_directories(path.parent_path());
    // Binary mode writes content byte for byte, with no line-end translation.
    std::ofstream(path, std::ios::binary) << content;
    return *this;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(FromText(path), std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened gives no characters, so the result is an empty string.
    content << in.rdbuf();
    return content.str();
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // The error_code overload never throws, and a failed check counts as not existing.
    return fs::exists(FromText(path), ignored);
}

void RemoveFile(const std::string& path) {
    std::error_code ignored;
    // Removing a file that is not there is silently ignored.
    fs::remove(FromText(path), ignored);
}
