/*
 * Describes the volume that holds a folder: its mount point, label, serial, file system and space.
 * It also finds which drive root carries a volume with a given serial.
 */
#include "../CVolumeIdentity.h"

#include <windows.h>

#include <string>

#include "SystemPath.h"
#include "Utf16.h"
#include "VolumeSerial.h"

bool CVolumeIdentity::Query(const CString& directory, CVolumeIdentity& identity) {
    // Reset first, so facts that cannot be learned stay empty; only a folder with no attributes
    // makes Query fail.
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
    // Space is asked of the folder itself, and hasSpace tells whether capacity and free hold
    // values; free is what the calling user may use.
    if (GetDiskFreeSpaceExW(path.c_str(), &available, &total, nullptr)) {
        identity.hasSpace = true;
        identity.capacity = total.QuadPart;
        identity.free = available.QuadPart;
    }
    return true;
}

bool CVolumeIdentity::FindMounted(const CString& serial, CString& mountPoint) {
    // An empty serial matches nothing, so no drive is asked.
    if (serial.IsEmpty())
        return false;
    for (const CString& drive : DriveRoots()) {
        DWORD found = 0;
        // Drives whose volume cannot be asked are skipped, and the first drive whose serial text
        // matches wins.
        if (AskVolume(ToUtf16(drive.View()), nullptr, found, nullptr) &&
            SerialText(found) == serial) {
            mountPoint = drive;
            return true;
        }
    }
    return false;
}
