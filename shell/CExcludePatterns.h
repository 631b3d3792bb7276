#pragma once

#include <vector>

#include "CString.h"

// The "Leave out" setting: name patterns separated by ";", as typed, blanks around each pattern
// not counting. Each pattern is matched against a name alone, as the command line's --exclude is.
class CExcludePatterns {
public:
    // The patterns of the text, in order; empty ones are dropped.
    static std::vector<CString> Split(const CString& text);
    // True when every pattern can match some name; otherwise false and the notice that says
    // which pattern cannot, and why.
    static bool Check(const CString& text, CString& notice);
};
