#pragma once

#include <string>
#include <string_view>

#include "CString.h"

// The one conversion between the program's text, UTF-8 in CString, and the UTF-16 of the
// system's wide functions.
//
// Windows names are sequences of 16-bit units that need not be well-formed: a lone surrogate
// goes into UTF-8 as its three-byte form and comes back as the same unit, so every name read
// from the system reaches it again unchanged. Bytes that are not UTF-8 become U+FFFD.
std::wstring ToUtf16(std::string_view text);
CString FromUtf16(std::wstring_view text);

// The same conversion into a buffer that keeps its capacity from one call to the next.
void FromUtf16(std::wstring_view text, std::string& out);
