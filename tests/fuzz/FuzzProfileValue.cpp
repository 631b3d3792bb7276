// The profile's values as the registry hands them over: any type, any length, any bytes. Only
// a well-formed value of the expected type is taken, and taking it reads nothing beyond it.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "CProfileValue.h"
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Mostly the two types the profile keeps, sometimes any other.
    const uint32_t type =
        input.ConsumeBool() ? (input.ConsumeBool() ? CProfileValue::kText : CProfileValue::kNumber)
                            : input.ConsumeIntegral<uint32_t>();
    // An over-long text now and then: the bytes are repeated up to a chosen length.
    std::vector<unsigned char> bytes = input.ConsumeRemainingBytes<unsigned char>();
    if (!bytes.empty() && bytes[0] == 0xFF) {
        const size_t length = 2 * CProfileValue::kMaxTextLength + (bytes.size() % 8);
        std::vector<unsigned char> repeated(length);
        for (size_t i = 0; i < length; i++) repeated[i] = bytes[i % bytes.size()];
        bytes.swap(repeated);
    }
    // A buffer of exactly the value's size, so that any read past it is caught.
    const size_t n = bytes.size();
    std::unique_ptr<unsigned char[]> value(new unsigned char[n ? n : 1]);
    std::copy(bytes.begin(), bytes.end(), value.get());

    std::optional<uint32_t> number = CProfileValue::Number(type, value.get(), n);
    FUZZ_CHECK(number.has_value() == (type == CProfileValue::kNumber && n == 4));
    if (number)
        FUZZ_CHECK(*number ==
                   ((value[0] | value[1] << 8 | value[2] << 16 | uint32_t(value[3]) << 24)));

    std::optional<size_t> length = CProfileValue::TextLength(type, value.get(), n);
    if (!length) {
        // Absent only for another type, an odd or bad size, or no terminating zero.
        bool terminated = false;
        for (size_t i = 0; i + 1 < n; i += 2)
            terminated = terminated || (!value[i] && !value[i + 1]);
        FUZZ_CHECK(type != CProfileValue::kText || n == 0 || n % 2 != 0 ||
                   n > 2 * CProfileValue::kMaxTextLength + 2 || !terminated);
        return 0;
    }
    FUZZ_CHECK(type == CProfileValue::kText && n % 2 == 0);
    FUZZ_CHECK(*length <= CProfileValue::kMaxTextLength && 2 * *length + 2 <= n);
    FUZZ_CHECK(value[2 * *length] == 0 && value[2 * *length + 1] == 0);
    for (size_t i = 0; i < *length; i++) FUZZ_CHECK(value[2 * i] != 0 || value[2 * i + 1] != 0);
    return 0;
}
