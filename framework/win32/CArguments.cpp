#include "../CArguments.h"

#include <windows.h>
#include <shellapi.h>

#include "Utf16.h"

// The run time's narrow arguments have already lost what the ANSI code page cannot hold: they
// are read again from the command line as the system keeps it. Should that fail, the narrow
// ones are better than none.
CArguments::CArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide) {
        m_texts.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; i++) FromUtf16(wide[i], m_texts[static_cast<size_t>(i)]);
        LocalFree(wide);
    } else {
        m_texts.assign(argv, argv + argc);
    }
    for (const std::string& text : m_texts) m_values.push_back(text.c_str());
}

std::string CArguments::Environment(const char* name) {
    const std::wstring wide = ToUtf16(name);
    const DWORD length = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
    if (length == 0)
        return std::string();
    std::wstring value(length, L'\0');
    const DWORD written = GetEnvironmentVariableW(wide.c_str(), value.data(), length);
    value.resize(written < length ? written : 0);
    std::string text;
    FromUtf16(value, text);
    return text;
}
