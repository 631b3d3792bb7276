#pragma once

#include "CString.h"
#include "CVolumeIdentity.h"

// What a volume is, as opposed to what it is called. A file system with a serial or UUID is known
// by it together with the folder listed, taken from where the file system was mounted: a disc
// relabelled, or mounted elsewhere, is known again, and two folders of one file system are two
// volumes. Without a serial (a file system that has none, a listing read back, which records
// only its directory) the folder as it was listed is all there is. The label, the name given and
// the space free change; they never tell two volumes apart.
//
// Every store compares volumes through this one equality, and derives the key from what it
// recorded of the volume, so that volumes recorded before the key existed are known too.
class CVolumeKey {
public:
    CVolumeKey(const CVolumeIdentity& identity, const CString& root);

    bool operator==(const CVolumeKey& other) const;
    bool operator!=(const CVolumeKey& other) const { return !(*this == other); }

    // What tells the volume apart, for people: "root /media/disc/, serial 1A2B-3C4D", or
    // "root /home/ann/photos/" when no serial is known.
    static CString Describe(const CVolumeIdentity& identity, const CString& root);

private:
    CString m_serial;
    CString m_path;  // the root relative to the mount point with a serial; else the root itself
};
