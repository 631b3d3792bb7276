#include "../CArguments.h"

#include <cstdlib>

// m_values points into the strings of m_texts, so m_texts must not change afterwards.
CArguments::CArguments(int argc, char** argv) : m_texts(argv, argv + argc) {
    for (const std::string& text : m_texts) m_values.push_back(text.c_str());
}

std::string CArguments::Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives an empty string.
    return value ? value : "";
}
