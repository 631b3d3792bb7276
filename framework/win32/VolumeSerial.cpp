/*
 * Asks the system about volumes and drive roots through its wide functions and formats a volume's
 * serial number for display.
 */
#include "VolumeSerial.h"

#include <cstdio>
#include <cwchar>

#include "Utf16.h"

bool AskVolume(const std::wstring& root, std::wstring* label, DWORD& serial,
               std::wstring* fileSystem) {
    wchar_t labelBuffer[MAX_PATH + 1] = {};
    wchar_t systemBuffer[MAX_PATH + 1] = {};
    DWORD previous = 0;
    // The error mode changes for this thread only and is put back right after the call; if it
    // cannot be set, the call still goes ahead.
    const bool quiet =
        SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous) != FALSE;
    const BOOL asked = GetVolumeInformationW(root.c_str(), labelBuffer, MAX_PATH + 1, &serial,
                                             nullptr, nullptr, systemBuffer, MAX_PATH + 1);
    if (quiet)
        SetThreadErrorMode(previous, nullptr);
    // The buffers start zeroed, so a failed call hands out empty texts.
    if (label)
        *label = labelBuffer;
    if (fileSystem)
        *fileSystem = systemBuffer;
    return asked != FALSE;
}

CString SerialText(DWORD serial) {
    char text[16];
    // 0x1A2B3C4D gives "1A2B-3C4D": the high 16 bits, a dash, then the low 16 bits.
    snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
             static_cast<unsigned>(serial & 0xffff));
    return CString(text);
}

std::vector<CString> DriveRoots() {
    std::vector<CString> roots;
    wchar_t drives[512];
    // A result above the size given is the room the system needs, so the list is dropped rather
    // than read partly; the roots come as zero-terminated strings ended by one more zero.
    const DWORD length = GetLogicalDriveStringsW(511, drives);
    if (length == 0 || length > 511)
        return roots;
    for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1)
        roots.push_back(FromUtf16(drive));
    return roots;
}
