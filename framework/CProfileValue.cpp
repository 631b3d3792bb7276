/*
 * Reads a registry value as a four-byte number or measures it as a zero-ended UTF-16 text,
 * yielding nothing for any other type or form.
 */
#include "CProfileValue.h"

std::optional<uint32_t> CProfileValue::Number(uint32_t type, const unsigned char* data,
                                              size_t size) {
    if (type != kNumber || size != 4)
        return std::nullopt;
    return static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
           static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
}

std::optional<size_t> CProfileValue::TextLength(uint32_t type, const unsigned char* data,
                                                size_t size) {
    // At most kMaxTextLength units plus the terminating zero: 65536 bytes.
    if (type != kText || size == 0 || size % 2 != 0 || size > kMaxTextLength * 2 + 2)
        return std::nullopt;
    for (size_t i = 0; i < size / 2; i++) {
        // Bytes 41 00 00 00 give a length of 1.
        if (data[2 * i] == 0 && data[2 * i + 1] == 0)
            return i;
    }
    return std::nullopt;
}
