// Stands in for the program the system opens a kind of document with, for the tests:
//     record_open <record file> <document>
// writes the document's path, as it was given, into the record file in UTF-8 and ends.
#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 3)
        return 2;
    std::string document(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, arguments[2], -1,
                                                                 nullptr, 0, nullptr, nullptr)),
                         '\0');
    WideCharToMultiByte(CP_UTF8, 0, arguments[2], -1, document.data(),
                        static_cast<int>(document.size()), nullptr, nullptr);
    document.pop_back();
    // Written under another name first, so that the test never reads half of it.
    const std::wstring record = arguments[1];
    const std::wstring partial = record + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, document.data(), static_cast<DWORD>(document.size()), &written, nullptr);
    CloseHandle(file);
    return MoveFileExW(partial.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
