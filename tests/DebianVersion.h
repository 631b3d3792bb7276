#pragma once

#include <string>

// The upstream version in a Debian package's version: "1:1.2.13.dfsg-1" is "1.2.13",
// "1.5.4+dfsg2-5" is "1.5.4", "3.40.1-2+deb12u2" is "3.40.1": the epoch, the Debian revision
// and the mark of a source repacked for Debian dropped.
inline std::string UpstreamVersion(std::string debian) {
    const size_t epoch = debian.find(':');
    if (epoch != std::string::npos)
        debian.erase(0, epoch + 1);
    const size_t revision = debian.rfind('-');
    if (revision != std::string::npos)
        debian.erase(revision);
    const size_t repack = debian.find("dfsg");
    if (repack != std::string::npos && repack > 0)
        debian.erase(repack - 1);
    return debian;
}
