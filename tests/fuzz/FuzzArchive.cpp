// The archive path, fed any bytes as an archive on disk (seeded with small archives of every
// format: zip, tar.gz, tar.xz, 7z, ISO 9660, and one inside another). Whatever they hold, the
// archive's folders are walked two archives deep to their end: every folder the enumeration
// delivers opens, once; a name below an archive's top is one part of a path (no "/", never "."
// or ".."), and no name holds a zero byte; a reading that ends early says why.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "CArchiveEnumerator.h"
#include "FuzzCheck.h"

namespace {

// A folder on disk that holds one file, the archive.
class OneFileFolder : public CDirectoryEnumerator {
public:
    explicit OneFileFolder(std::string root) : m_root(std::move(root)) {}

    bool Open(const CString& directory, bool, bool) override {
        FUZZ_CHECK(directory.View() == m_root);
        m_done = false;
        return true;
    }
    bool Next(CDirectoryEntry& entry) override {
        if (m_done)
            return false;
        m_done = true;
        entry = CDirectoryEntry();
        entry.name = "in.zip";
        entry.length = 1;
        return true;
    }
    CString Failure() override { return CString(); }
    void Close() override {}
    void Finish() override {}
    void Plan(const CStringList&) override {}
    bool WantsPlans() override { return false; }

private:
    std::string m_root;
    bool m_done = false;
};

struct Folder {
    std::string path;
    bool top;
};

void Walk(CArchiveEnumerator& archives, const std::string& root) {
    std::vector<Folder> pending{{root, false}};
    std::unordered_set<std::string> opened;
    while (!pending.empty()) {
        const Folder folder = pending.back();
        pending.pop_back();
        FUZZ_CHECK(opened.insert(folder.path).second);
        const bool open = archives.Open(CString(folder.path), true, true);
        // Only an archive itself may fail to open: every folder inside one is there.
        FUZZ_CHECK(open || folder.top);
        if (!open) {
            FUZZ_CHECK(!archives.Failure().IsEmpty());
            continue;
        }
        CDirectoryEntry entry;
        while (archives.Next(entry)) {
            FUZZ_CHECK(entry.name.find('\0') == std::string_view::npos);
            const bool inArchive = folder.path != root;
            if (inArchive && !folder.top)
                FUZZ_CHECK(entry.name.find('/') == std::string_view::npos);
            if (inArchive && (!folder.top || entry.isDirectory)) {
                FUZZ_CHECK(entry.name != "." && entry.name != "..");
                FUZZ_CHECK(!entry.name.empty());
            }
            if (entry.isDirectory && !entry.isLink) {
                const bool archive = !inArchive || CArchiveEnumerator::LooksLikeArchive(entry.name);
                pending.push_back({folder.path + std::string(entry.name) + "/", archive});
            }
        }
        archives.Failure();
        archives.Close();
    }
    archives.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = [] {
        char folder[] = "/tmp/quorvel-fuzz-archive-XXXXXX";
        FUZZ_CHECK(mkdtemp(folder) != nullptr);
        return std::string(folder) + "/";
    }();
    const std::string file = root + "in.zip";
    FILE* out = std::fopen(file.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(std::fwrite(data, 1, size, out) == size);
    FUZZ_CHECK(std::fclose(out) == 0);
    OneFileFolder disk(root);
    CArchiveEnumerator archives(disk, 2, '/', nullptr);
    Walk(archives, root);
    return 0;
}
