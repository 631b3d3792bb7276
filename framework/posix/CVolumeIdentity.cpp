/*
 * Finds the mount a directory lies on and what is known of its volume: mount point, file system
 * type, the label and UUID that udev links to its device, and space. Each query reads
 * /proc/self/mountinfo afresh. Devices are compared by their resolved paths, so two names of one
 * block device match. FindMounted goes the other way, from a UUID to a mount of that device.
 */
#include "../CVolumeIdentity.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One line of /proc/self/mountinfo, with what is needed of it.
struct Mount {
    unsigned major = 0, minor = 0;
    std::string point, fileSystem, source;
};

// The kernel writes a blank, a tab, a newline and a backslash in a path as "\ooo".
std::string Unescaped(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); i++) {
        // A first octal digit of 0 to 3 keeps the value in a byte: "\040" gives 0*64 + 4*8 + 0 =
        // 32, a blank.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            result += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                        (text[i + 3] - '0'));
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

std::vector<Mount> Mounts() {
    std::vector<Mount> mounts;
    FILE* file = fopen("/proc/self/mountinfo", "re");
    if (!file)
        return mounts;
    char* line = nullptr;
    size_t capacity = 0;
    while (getline(&line, &capacity, file) > 0) {
        // id parent major:minor root point options [optional...] - type source superoptions
        std::vector<std::string> fields;
        std::string field;
        for (const char* p = line; *p; p++) {
            if (*p == ' ' || *p == '\n') {
                if (!field.empty())
                    fields.push_back(field);
                field.clear();
            } else {
                field += *p;
            }
        }
        // The optional fields end at a lone "-" at index 6 or later; when none is found, dash
        // equals the field count and the check below skips the line.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") dash++;
        Mount mount;
        // The line needs a device number such as "8:1" in its third field, and a type and source
        // after the dash.
        if (fields.size() < dash + 3 ||
            sscanf(fields[2].c_str(), "%u:%u", &mount.major, &mount.minor) != 2)
            continue;
        mount.point = Unescaped(fields[4]);
        mount.fileSystem = fields[dash + 1];
        mount.source = Unescaped(fields[dash + 2]);
        mounts.push_back(mount);
    }
    free(line);
    fclose(file);
    return mounts;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// udev writes unsafe bytes of a label as "\xHH".
std::string UdevUnescaped(const std::string& name) {
    std::string result;
    for (size_t i = 0; i < name.size(); i++) {
        unsigned value = 0;
        // For example "My\x20Disk" becomes "My Disk": the two hex digits become one byte, and the
        // loop steps past them.
        if (name.compare(i, 2, "\\x") == 0 && i + 3 < name.size() &&
            sscanf(name.substr(i + 2, 2).c_str(), "%2x", &value) == 1) {
            result += static_cast<char>(value);
            i += 3;
        } else {
            result += name[i];
        }
    }
    return result;
}

// The name under /dev/disk/FOLDER whose link leads to device; empty when none does.
std::string NameOfDevice(const char* folder, const std::string& device) {
    std::string found;
    DIR* dir = opendir(folder);
    if (!dir)
        return found;
    while (dirent* entry = readdir(dir)) {
        // Skips "." and "..", and every other name that starts with a dot.
        if (entry->d_name[0] == '.')
            continue;
        if (RealPath(std::string(folder) + "/" + entry->d_name) == device) {
            found = UdevUnescaped(entry->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

CString WithSeparator(const std::string& path) {
    return CString(path.empty() || path.back() == '/' ? path : path + "/");
}

}  // namespace

bool CVolumeIdentity::Query(const CString& directory, CVolumeIdentity& identity) {
    identity = CVolumeIdentity();
    struct stat st;
    if (stat(directory, &st) != 0)
        return false;
    // The mount of the directory's device whose point is the longest beginning of its path:
    // a device mounted twice (a bind mount) is named by the one the directory lies under.
    const std::string real = RealPath(directory.GetString()) + "/";
    const Mount* best = nullptr;
    const std::vector<Mount> mounts = Mounts();
    for (const Mount& mount : mounts) {
        // For example, a directory on device 8:1 under both "/" and a bind mount at "/srv" is
        // named by "/srv".
        if (mount.major != major(st.st_dev) || mount.minor != minor(st.st_dev))
            continue;
        const std::string point = mount.point == "/" ? "/" : mount.point + "/";
        if (real.compare(0, point.size(), point) == 0 &&
            (!best || mount.point.size() > best->point.size()))
            best = &mount;
    }
    if (best) {
        identity.mountPoint = WithSeparator(best->point);
        identity.fileSystem = CString(best->fileSystem);
        // A source that is not a path, such as "tmpfs", gets no label or serial.
        const std::string device = best->source[0] == '/' ? RealPath(best->source) : "";
        if (!device.empty()) {
            identity.label = CString(NameOfDevice("/dev/disk/by-label", device));
            identity.serial = CString(NameOfDevice("/dev/disk/by-uuid", device));
        }
    }
    struct statvfs vfs;
    if (statvfs(directory, &vfs) == 0) {
        identity.hasSpace = true;
        // f_frsize is the unit of the block counts; f_bavail counts only what unprivileged users
        // may fill.
        identity.capacity = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        identity.free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }
    return true;
}

bool CVolumeIdentity::FindMounted(const CString& serial, CString& mountPoint) {
    // A serial holding "/" could lead the path out of /dev/disk/by-uuid, so it is refused.
    if (serial.IsEmpty() || serial.View().find('/') != std::string_view::npos)
        return false;
    const std::string device = RealPath("/dev/disk/by-uuid/" + std::string(serial.View()));
    if (device.empty())
        return false;
    for (const Mount& mount : Mounts()) {
        // Mounts are tried in mountinfo's order, and the first one of the device is returned.
        if (mount.source[0] == '/' && RealPath(mount.source) == device) {
            mountPoint = WithSeparator(mount.point);
            return true;
        }
    }
    return false;
}
