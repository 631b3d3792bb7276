#pragma once

#include <string>
#include <vector>

// The arguments of a command-line program as text: on Windows read from the wide command line
// and turned into UTF-8, so that names outside the ANSI code page arrive whole; elsewhere the
// bytes as the program got them.
class CArguments {
public:
    CArguments(int argc, char** argv);
    CArguments(const CArguments&) = delete;
    CArguments& operator=(const CArguments&) = delete;

    int Count() const { return static_cast<int>(m_values.size()); }
    // The arguments, the program's name first; valid while this object lives.
    const char* const* Values() const { return m_values.data(); }
    // The value of a variable of the program's environment, read as the arguments are; empty
    // when it is not set.
    static std::string Environment(const char* name);

private:
    std::vector<std::string> m_texts;
    std::vector<const char*> m_values;
};
