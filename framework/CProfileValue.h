#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// A value of the profile as the registry hands it over: its type and its bytes as stored, of
// any length. Only a value of the expected type and form is taken; anything else reads as
// absent, and the caller's default stands.
class CProfileValue {
public:
    // The registry's numbers for the two types the profile keeps.
    static const uint32_t kText = 1;    // REG_SZ
    static const uint32_t kNumber = 4;  // REG_DWORD
    // A profile text longer than the longest path the system knows is not one of ours. In
    // UTF-16 units, without the terminating zero.
    static const size_t kMaxTextLength = 32767;

    // A number: exactly four bytes, least significant first.
    static std::optional<uint32_t> Number(uint32_t type, const unsigned char* data, size_t size);
    // A text: UTF-16 units, least significant byte first, with a terminating zero within its
    // size. The text ends at its first zero; the result is its length in units.
    static std::optional<size_t> TextLength(uint32_t type, const unsigned char* data, size_t size);
};
