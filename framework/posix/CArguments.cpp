#include "../CArguments.h"

CArguments::CArguments(int argc, char** argv) : m_texts(argv, argv + argc) {
    for (const std::string& text : m_texts) m_values.push_back(text.c_str());
}
