#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DebianVersion.h"

// The libarchive the Windows programs carry: Debian's version, with the compression libraries
// of Debian's versions compiled in, reading each kind of archive the listings open. The archives
// are made by make_archives.py before the test, in the folder QUORVEL_TEST_ARCHIVES names.

namespace {

namespace fs = std::filesystem;

TEST(Libarchive, UpstreamVersionDropsEpochRevisionAndRepack) {
    const struct {
        const char* debian;
        const char* upstream;
    } cases[] = {
        {"3.6.2-1+deb12u5", "3.6.2"}, {"1:1.2.13.dfsg-1", "1.2.13"}, {"1.5.4+dfsg2-5", "1.5.4"},
        {"5.4.1-1+deb12u2", "5.4.1"}, {"1.0.8-5", "1.0.8"},          {"3.7.4", "3.7.4"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.upstream, UpstreamVersion(c.debian)) << c.debian;
}

TEST(Libarchive, IsTheVersionOfDebiansPackages) {
    std::cout << "archive_version_details(): " << archive_version_details() << "\n";
    EXPECT_EQ("libarchive " + UpstreamVersion(QUORVEL_LIBARCHIVE_DEBIAN_VERSION),
              archive_version_string());
    EXPECT_EQ(UpstreamVersion(QUORVEL_LIBARCHIVE_DEBIAN_VERSION), ARCHIVE_VERSION_ONLY_STRING);
    // Every compression library compiled in, of its Debian version, and none beside them.
    EXPECT_EQ("libarchive " + UpstreamVersion(QUORVEL_LIBARCHIVE_DEBIAN_VERSION) + " zlib/" +
                  UpstreamVersion(QUORVEL_ZLIB_DEBIAN_VERSION) + " liblzma/" +
                  UpstreamVersion(QUORVEL_XZ_DEBIAN_VERSION) + " bz2lib/" +
                  UpstreamVersion(QUORVEL_BZIP2_DEBIAN_VERSION) + " libzstd/" +
                  UpstreamVersion(QUORVEL_ZSTD_DEBIAN_VERSION),
              archive_version_details());
}

// What make_archives.py puts into every archive: folders, whose names end in "/", and files,
// each holding its own name on 200 lines.
const std::vector<std::string> kSampleMembers = {"docs/", "docs/café menü.txt", "docs/日本語.txt",
                                                 "empty/", "readme.txt"};

std::string Contents(const std::string& name) {
    if (name.back() == '/')
        return "";
    std::string text;
    for (int line = 0; line < 200; ++line) text += name + "\n";
    return text;
}

// An archive's members, in name order, and what each holds.
struct Members {
    std::vector<std::string> names;
    std::map<std::string, std::string> contents;
};

// How a member's name is read: wide, as Windows keeps names, or as the archive stores it.
enum class Names { kWide, kStored };

struct Sample {
    const char* file;
    int format;
    int filter;
    // libarchive's options for reading it ("" for none).
    const char* options;
    Names names;
};

std::ostream& operator<<(std::ostream& out, const Sample& sample) {
    return out << sample.file << (*sample.options ? " with " : "") << sample.options;
}

class Reader {
public:
    Reader() : archive_(archive_read_new()) {
        archive_read_support_filter_all(archive_);
        archive_read_support_format_all(archive_);
    }
    ~Reader() { archive_read_free(archive_); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads every member of the archive at path: its name (a folder's ending in "/") and its
    // contents, in name order; stops at the first failure, which Problem() then names.
    bool Read(const fs::path& path, const char* options, Names names, Members& members) {
        if (*options && archive_read_set_options(archive_, options) != ARCHIVE_OK)
            return Fail("options " + std::string(options));
        if (archive_read_open_filename_w(archive_, path.wstring().c_str(), 16384) != ARCHIVE_OK)
            return Fail("open");
        archive_entry* entry = nullptr;
        int status;
        while ((status = archive_read_next_header(archive_, &entry)) == ARCHIVE_OK) {
            std::string name;
            if (!Name(entry, names, name))
                return Fail("a member's name");
            while (!name.empty() && name.back() == '/') name.pop_back();
            // The root folder of a disc image.
            if (name == ".")
                continue;
            if (archive_entry_filetype(entry) == AE_IFDIR)
                name += '/';
            std::string contents;
            if (!ReadContents(contents))
                return Fail("the contents of " + name);
            members.names.push_back(name);
            members.contents[name] = contents;
        }
        if (status != ARCHIVE_EOF)
            return Fail("a member's header");
        std::sort(members.names.begin(), members.names.end());
        return true;
    }

    int Format() { return archive_format(archive_) & ARCHIVE_FORMAT_BASE_MASK; }
    int Filter() { return archive_filter_code(archive_, 0); }
    const std::string& Problem() const { return problem_; }

private:
    static bool Name(archive_entry* entry, Names names, std::string& name) {
        if (names == Names::kStored) {
            const char* stored = archive_entry_pathname(entry);
            name = stored ? stored : "";
            return stored != nullptr;
        }
        // Wide, as Windows keeps names: libarchive's UTF-8 form of a name passes through the
        // ANSI code page there, and is lost for a name that the code page cannot hold.
        const wchar_t* wide = archive_entry_pathname_w(entry);
        if (!wide)
            return false;
        const std::u8string utf8 = fs::path(wide).u8string();
        name.assign(utf8.begin(), utf8.end());
        return true;
    }

    bool ReadContents(std::string& contents) {
        char buffer[4096];
        la_ssize_t size;
        while ((size = archive_read_data(archive_, buffer, sizeof buffer)) > 0)
            contents.append(buffer, static_cast<size_t>(size));
        return size == 0;
    }

    bool Fail(const std::string& what) {
        const char* error = archive_error_string(archive_);
        problem_ = "cannot read " + what + ": " + (error ? error : "no message");
        return false;
    }

    archive* archive_;
    std::string problem_;
};

class LibarchiveReads : public testing::TestWithParam<Sample> {};

TEST_P(LibarchiveReads, EveryMemberWithItsContents) {
    const Sample& sample = GetParam();
    const char* folder = std::getenv("QUORVEL_TEST_ARCHIVES");
    ASSERT_NE(nullptr, folder) << "QUORVEL_TEST_ARCHIVES names the folder of make_archives.py";
    const fs::path path = fs::path(folder) / sample.file;
    std::ifstream skipped(fs::path(path).concat(".skipped"));
    if (skipped) {
        std::stringstream reason;
        reason << skipped.rdbuf();
        GTEST_SKIP() << sample.file << ": " << reason.str();
    }
    Reader reader;
    Members members;
    ASSERT_TRUE(reader.Read(path, sample.options, sample.names, members)) << reader.Problem();
    EXPECT_EQ(sample.format, reader.Format());
    EXPECT_EQ(sample.filter, reader.Filter());
    EXPECT_EQ(kSampleMembers, members.names);
    for (const auto& [name, contents] : members.contents)
        EXPECT_TRUE(contents == Contents(name))
            << name << " holds " << contents.size() << " bytes, not its name on 200 lines";
}

INSTANTIATE_TEST_SUITE_P(
    EachKind, LibarchiveReads,
    testing::Values(
        Sample{"sample.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, "", Names::kWide},
        Sample{"sample.tar.gz", ARCHIVE_FORMAT_TAR, ARCHIVE_FILTER_GZIP, "", Names::kWide},
        Sample{"sample.tar.bz2", ARCHIVE_FORMAT_TAR, ARCHIVE_FILTER_BZIP2, "", Names::kWide},
        Sample{"sample.tar.xz", ARCHIVE_FORMAT_TAR, ARCHIVE_FILTER_XZ, "", Names::kWide},
        Sample{"sample.tar.zst", ARCHIVE_FORMAT_TAR, ARCHIVE_FILTER_ZSTD, "", Names::kWide},
        Sample{"sample-lzma2.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, "", Names::kWide},
        Sample{"sample-bzip2.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, "", Names::kWide},
        Sample{"sample-deflate.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, "", Names::kWide},
        Sample{"sample-ppmd.7z", ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, "", Names::kWide},
        // Rock Ridge names, which libarchive prefers, carry no character set: on Windows
        // libarchive takes their bytes for the ANSI code page, so they are read as stored
        // (UTF-8, as xorriso writes them). The Joliet names, read without them, are UTF-16.
        Sample{"sample.iso", ARCHIVE_FORMAT_ISO9660, ARCHIVE_FILTER_NONE, "", Names::kStored},
        Sample{"sample.iso", ARCHIVE_FORMAT_ISO9660, ARCHIVE_FILTER_NONE, "iso9660:!rockridge",
               Names::kWide}));

}  // namespace
