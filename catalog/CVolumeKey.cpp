#include "CVolumeKey.h"

CVolumeKey::CVolumeKey(const CVolumeIdentity& identity, const CString& root)
    : m_serial(identity.serial), m_path(root) {
    // A root outside the mount point recorded (reached through a link) keeps its whole path:
    // it is still told apart from every other folder of the file system.
    const std::string_view mount = identity.mountPoint.View();
    if (!m_serial.IsEmpty() && !mount.empty() && root.View().substr(0, mount.size()) == mount)
        m_path = CString(root.View().substr(mount.size()));
}

// A volume with a serial and one without are never the same: a listing read back, or a folder
// of a file system without one, is not to replace a disc once listed at the same place.
bool CVolumeKey::operator==(const CVolumeKey& other) const {
    return m_serial == other.m_serial && m_path == other.m_path;
}

CString CVolumeKey::Describe(const CVolumeIdentity& identity, const CString& root) {
    CString text = "root " + root;
    if (!identity.serial.IsEmpty())
        text += ", serial " + identity.serial;
    return text;
}
