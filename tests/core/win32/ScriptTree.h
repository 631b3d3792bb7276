#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A tree of names in many scripts and of paths far past the ordinary path limit of Windows:
// each name of the table is a file (the name and ".txt") and a folder, which holds the next
// name's file and folder; below the last name a chain of folders goes on until its paths pass
// 260 and then 1,000 characters, and one file lies at the bottom. The top folder's name is not
// ASCII either. Every folder holds at most one file and one folder, so the listing does not
// depend on the order in which the file system hands out the names.
class ScriptTree {
public:
    struct Name {
        const char* script;
        const char* text;
    };
    static const std::vector<Name>& Names();

    // Builds the tree in base, a folder path ending in a backslash.
    explicit ScriptTree(const std::string& base);
    // Removes it, deep paths and all.
    ~ScriptTree();
    ScriptTree(const ScriptTree&) = delete;
    ScriptTree& operator=(const ScriptTree&) = delete;

    // The top folder, with a trailing backslash and without.
    const std::string& Root() const { return m_root; }
    std::string Folder() const { return m_root.substr(0, m_root.size() - 1); }
    // The longest path of the tree: the file at the bottom.
    std::string Bottom() const;
    // The lines of its listing below the header, with sizes and dates: the list view for style
    // 0, the tree view otherwise.
    std::vector<std::string> Body(int style) const;

private:
    struct Level {
        std::string file;    // empty for none
        std::string folder;  // empty for none
        size_t stamp;        // the size and the date of the file and of the folder
    };

    std::string m_root;
    std::vector<Level> m_levels;
};
