#include "../CVolumeIdentity.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "SystemPath.h"
#include "Utf16.h"

namespace {

// "1A2B-3C4D", as dir and vol show a volume's serial number.
CString SerialText(DWORD serial) {
    char text[16];
    snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
             static_cast<unsigned>(serial & 0xffff));
    return CString(text);
}

// A drive without a medium is asked without the system's dialog asking to insert one.
bool AskVolume(const std::wstring& root, std::wstring* label, DWORD& serial,
               std::wstring* fileSystem) {
    wchar_t labelBuffer[MAX_PATH + 1] = {};
    wchar_t systemBuffer[MAX_PATH + 1] = {};
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    const BOOL asked = GetVolumeInformationW(root.c_str(), labelBuffer, MAX_PATH + 1, &serial,
                                             nullptr, nullptr, systemBuffer, MAX_PATH + 1);
    SetErrorMode(previous);
    if (label)
        *label = labelBuffer;
    if (fileSystem)
        *fileSystem = systemBuffer;
    return asked != FALSE;
}

}  // namespace

bool CVolumeIdentity::Query(const CString& directory, CVolumeIdentity& identity) {
    identity = CVolumeIdentity();
    const std::wstring path = ToSystemPath(directory);
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    wchar_t root[MAX_PATH + 1];
    if (GetVolumePathNameW(ToUtf16(directory.View()).c_str(), root, MAX_PATH + 1)) {
        std::wstring label, fileSystem;
        DWORD serial = 0;
        identity.mountPoint = FromUtf16(root);
        if (AskVolume(root, &label, serial, &fileSystem)) {
            identity.label = FromUtf16(label);
            identity.serial = SerialText(serial);
            identity.fileSystem = FromUtf16(fileSystem);
        }
    }
    ULARGE_INTEGER available, total;
    if (GetDiskFreeSpaceExW(path.c_str(), &available, &total, nullptr)) {
        identity.hasSpace = true;
        identity.capacity = total.QuadPart;
        identity.free = available.QuadPart;
    }
    return true;
}

bool CVolumeIdentity::FindMounted(const CString& serial, CString& mountPoint) {
    if (serial.IsEmpty())
        return false;
    wchar_t drives[512];
    const DWORD length = GetLogicalDriveStringsW(511, drives);
    if (length == 0 || length > 511)
        return false;
    for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1) {
        DWORD found = 0;
        if (AskVolume(drive, nullptr, found, nullptr) && SerialText(found) == serial) {
            mountPoint = FromUtf16(drive);
            return true;
        }
    }
    return false;
}
