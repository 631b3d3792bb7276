/*
 * Checks how raw profile bytes are turned into values. A number needs the number type and exactly
 * four bytes. Text needs the text type, an even size and a two-zero-byte unit within its size. Its
 * length is the count of two-byte units before that unit, up to 32767.
 */
#include <gtest/gtest.h>

#include <string>

#include "CProfileValue.h"

namespace {

// Reinterprets the string's bytes in place, so the string must outlive the pointer.
const unsigned char* Bytes(const std::string& data) {
    return reinterpret_cast<const unsigned char*>(data.data());
}

// What the profile takes of a value, by type and bytes, on every platform.
TEST(ProfileValue, NumberIsFourBytesOfItsType) {
    const std::string four("\x01\x02\x03\x84", 4);
    // The first byte is the lowest, so 01 02 03 84 reads as 0x84030201 whatever the host byte
    // order.
    EXPECT_EQ(CProfileValue::Number(CProfileValue::kNumber, Bytes(four), 4), 0x84030201u);
    EXPECT_FALSE(CProfileValue::Number(CProfileValue::kText, Bytes(four), 4));
    // Three or eight bytes yield no number, even with the right type.
    EXPECT_FALSE(CProfileValue::Number(CProfileValue::kNumber, Bytes(four), 3));
    EXPECT_FALSE(CProfileValue::Number(CProfileValue::kNumber, Bytes(four + four), 8));
}

TEST(ProfileValue, TextEndsAtItsFirstZeroWithinItsSize) {
    struct Case {
        std::string data;
        std::optional<size_t> length;
    } cases[] = {
        {std::string("a\0b\0\0\0", 6), 2},
        {std::string("a\0\0\0b\0\0\0", 8), 1},
        {std::string("\0\0", 2), 0},
        {std::string("a\0b\0", 4), std::nullopt},     // no terminator
        {std::string("a\0\0\0\0", 5), std::nullopt},  // odd size
        {std::string("\0ab\0", 4), std::nullopt},     // a unit of one zero byte ends nothing
        {std::string(), std::nullopt},
        {std::string(2 * 32767, 'x') + std::string(2, '\0'), 32767},
        {std::string(2 * 32768, 'x') + std::string(2, '\0'), std::nullopt},  // over-long
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CProfileValue::TextLength(CProfileValue::kText, Bytes(c.data), c.data.size()),
                  c.length)
            << c.data.size();
    }
    // The same bytes under the number type give no text length.
    EXPECT_FALSE(CProfileValue::TextLength(CProfileValue::kNumber, Bytes(cases[0].data), 6));
}

}  // namespace
