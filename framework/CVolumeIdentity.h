#pragma once

#include <cstdint>

#include "CString.h"

// What identifies the volume (drive, partition, disc, share) that holds a directory, and how full
// it is: asked by the catalogue when it records a volume, never by a walk. POSIX finds the mount
// through the directory's device and names it through /dev/disk/by-label and by-uuid; Windows
// asks GetVolumeInformationW and GetDiskFreeSpaceExW.
struct CVolumeIdentity {
    CString label;       // the file system's label; empty when it has none
    CString serial;      // the UUID (POSIX) or the serial number "1A2B-3C4D" (Windows); or empty
    CString fileSystem;  // "ext4", "iso9660", "NTFS"...; or empty
    CString mountPoint;  // where the volume is mounted, ending in the separator; or empty
    bool hasSpace = false;
    uint64_t capacity = 0;  // bytes
    uint64_t free = 0;      // bytes available to the user

    // What is known of the volume that holds directory; fields that cannot be found stay empty.
    // False only when the directory itself cannot be asked about.
    static bool Query(const CString& directory, CVolumeIdentity& identity);
    // Where the volume with this serial or UUID is mounted now (ending in the separator); false
    // when it is not mounted, or serial is empty.
    static bool FindMounted(const CString& serial, CString& mountPoint);
};
