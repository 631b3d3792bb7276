#pragma once

#include <string>
#include <vector>

// The rows of tests/folding/names.tsv: a name, a pattern, whether accents count, and whether the
// pattern must find the name. Every front end's test of searching reads the same rows.
struct FoldingCase {
    std::string name;  // UTF-8, the \uXXXX escapes made characters
    std::string pattern;
    bool matchAccents;
    bool found;
};

std::vector<FoldingCase> FoldingCases();
// Each name of the rows once, in the order they first come.
std::vector<std::string> FoldingNames();
