#pragma once

#include <string>

// The tests' own way between their UTF-8 texts and the system's UTF-16, by the system's
// conversion: what the program writes is compared with text that did not pass through its code.
std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

// A full path in the "\\?\" form, which the system takes at any length.
std::wstring LongForm(const std::string& path);
