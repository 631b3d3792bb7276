/*
 * Builds a real folder tree on disk and gives the listing the program is expected to print for it.
 * The constructor records one Level per step down the tree: a file, a folder, or both, each with a
 * stamp index. It then creates the tree through long-form paths and gives each file and folder the
 * size and time of its stamp. Body and Bottom walk the same levels again, so the expected text
 * always matches the tree that was built. The destructor deletes the whole tree recursively.
 */
#include "ScriptTree.h"

#include <windows.h>

#include "FileTimes.h"
#include "WideText.h"

namespace {

// The size and time written to disk, beside the text the listing should show for them.
struct Stamp {
    uint64_t size;
    const char* sizeText;
    int64_t time;  // noon UTC of the day
    const char* dateText;
};

const Stamp kStamps[] = {
    {0, "0", 978436800, "01/02/01"},
    {1234, "1,234", 1316088000, "09/15/11"},
    {1234567, "1,234,567", 1577793600, "12/31/19"},
    {5, "5", 1709208000, "02/29/24"},
};
// Stamp indices wrap around this count, so index 5 takes kStamps[1], because 5 % 4 = 1.
const size_t kStampCount = sizeof(kStamps) / sizeof(kStamps[0]);

const char kTop[] = "Données-日本";
const int kChainLength = 10;

std::string ChainName(int level) {
    // Each name is 100 characters long: 10 characters before the x's, then 90 x's. With its
    // backslash, each of the ten levels adds 101 characters, which pushes the bottom path past
    // 1,000.
    return "Tiefe-ñ-" + std::to_string(level) + "-" + std::string(90, 'x');
}

void MakeFolder(const std::string& path) {
    CreateDirectoryW(LongForm(path).c_str(), nullptr);
}

void MakeFile(const std::string& path, uint64_t size) {
    // The file gets its length by moving the end pointer, not by writing any data.
    HANDLE file = CreateFileW(LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
}

void RemoveTree(const std::string& folder) {
    WIN32_FIND_DATAW data;
    // The folder ends in a backslash, so appending "*" matches every entry inside it.
    HANDLE find = FindFirstFileW(LongForm(folder + "*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = Utf8(data.cFileName);
            if (name == "." || name == "..")
                continue;
            // Children are removed first because RemoveDirectoryW only removes an empty folder.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(folder + name + "\\");
            else
                DeleteFileW(LongForm(folder + name).c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(LongForm(folder).c_str());
}

// This uses the same modulo as the constructor, so the expected text matches the stamp that was
// written.
std::string FileAnnotation(size_t stamp) {
    const Stamp& s = kStamps[stamp % kStampCount];
    return std::string("   ( ") + s.sizeText + " B, " + s.dateText + " )";
}

std::string FolderAnnotation(size_t stamp) {
    return std::string("   ( ") + kStamps[stamp % kStampCount].dateText + " )";
}

}  // namespace

const std::vector<ScriptTree::Name>& ScriptTree::Names() {
    static const std::vector<Name> names = {
        {"Japanese", "日本語フォルダ"},
        {"Greek", "Ωμέγα"},
        {"Cyrillic", "Привет мир"},
        {"Arabic", "مرحبا"},
        {"Hebrew", "שלום"},
        {"an emoji outside the Basic Multilingual Plane", "emoji-😀"},
        {"accents of code page 1252", "café-naïve-Ärger"},
        {"a combining accent", "e\xCC\x81toile"},
    };
    return names;
}

ScriptTree::ScriptTree(const std::string& base) : m_root(base + kTop + "\\") {
    size_t stamp = 0;
    // The script names take stamps 0 to 7, the chain takes 8 to 17, and the bottom file takes 18,
    // which is 18 % 4 = 2.
    for (const Name& name : Names())
        m_levels.push_back({std::string(name.text) + ".txt", name.text, stamp++});
    for (int level = 0; level < kChainLength; level++)
        m_levels.push_back({"", ChainName(level), stamp++});
    m_levels.push_back({"bottom.txt", "", stamp++});

    MakeFolder(m_root);
    std::string folder = m_root;
    // Every level except the last pushes a folder, so folders[k] is the folder made by m_levels[k
    // - 1], and folders[0] is the root.
    std::vector<std::string> folders = {folder};
    for (const Level& level : m_levels) {
        const Stamp& s = kStamps[level.stamp % kStampCount];
        if (!level.file.empty()) {
            MakeFile(folder + level.file, s.size);
            SetLastWriteTime(folder + level.file, s.time);
        }
        if (!level.folder.empty()) {
            folder += level.folder + "\\";
            MakeFolder(folder);
            folders.push_back(folder);
        }
    }
    // A folder's time changes with what is made in it: the times go on from the bottom up.
    for (size_t k = folders.size(); k-- > 1;)
        SetLastWriteTime(folders[k], kStamps[m_levels[k - 1].stamp % kStampCount].time);
}

ScriptTree::~ScriptTree() {
    RemoveTree(m_root);
}

// When a level has both a file and a folder, only the folder is taken, so the path goes down one
// level. The last level has no folder, so its file ends the path.
std::string ScriptTree::Bottom() const {
    std::string path = m_root;
    for (const Level& level : m_levels)
        path += level.folder.empty() ? level.file : level.folder + "\\";
    return path;
}

// Each level with a folder gives three lines in order: its file, a line holding only the indent,
// and the folder line. In style 1 at the top, the file line starts with "|   " because a folder
// follows it. The folder line is then "|___" plus the name, and each later level's prefix grows by
// four spaces.
std::vector<std::string> ScriptTree::Body(int style) const {
    std::vector<std::string> lines;
    std::string folder = m_root;
    std::string prefix;  // the tree view's prefix of the folder's own line
    for (const Level& level : m_levels) {
        const bool hasFolder = !level.folder.empty();
        const std::string indent = style == 0 ? "    " : prefix + (hasFolder ? "|   " : "    ");
        if (!level.file.empty())
            lines.push_back(indent + level.file + FileAnnotation(level.stamp));
        if (!hasFolder)
            continue;
        lines.push_back(indent);
        folder += level.folder + "\\";
        if (style == 0) {
            lines.push_back(folder + FolderAnnotation(level.stamp));
        } else {
            lines.push_back(prefix + "|___" + level.folder + FolderAnnotation(level.stamp));
            prefix += "    ";
        }
    }
    return lines;
}
