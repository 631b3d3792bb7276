/*
 * Converts between UTF-8 and UTF-16 with the system's conversion calls. Each call is made twice:
 * once to measure the result, then again to fill a buffer of exactly that size.
 */
#include "WideText.h"

#include <windows.h>

std::wstring Wide(const std::string& text) {
    int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // Empty text measures 0, so the result is an empty string.
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                     nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

std::wstring LongForm(const std::string& path) {
    // The prefix is added as it is, so the path must already be absolute and use backslashes.
    return L"\\\\?\\" + Wide(path);
}
