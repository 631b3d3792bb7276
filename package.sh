#!/bin/bash
# Builds every release file into dist/ (emptied first):
#   Quorvel-<version>-setup-x64.exe, Quorvel-<version>-setup-x86.exe   the Windows installers
#   Quorvel-<version>-x64.zip, Quorvel-<version>-x86.zip               the same files, portable
#   quorvel_<version>-1_<arch>.deb                                     the Debian package
#   Quorvel-<version>-symbols.zip          the symbols of every program above, for debuggers
#   SHA256SUMS                             the checksums of all of them
# from the release presets (build/release, build/windows-release, build/windows-i686-release).
# The version is the one CMakeLists.txt gives the project. Installs what is missing first (as
# root, with apt-get). Usage: ./package.sh
set -euo pipefail
cd "$(dirname "$0")"
root=$PWD

cmake/install-missing cmake ninja-build g++ libssl-dev binutils mingw-w64 nsis fp-utils zip dpkg-dev xz-utils \
    libsqlite3-0 libsqlite3-dev libutf8proc2 libutf8proc-dev libarchive-dev tcl gcc make libarchive13 \
    zlib1g libbz2-1.0 liblzma5 libzstd1

dist=$root/dist
work=$root/build/package
rm -rf "$dist" "$work"
mkdir -p "$dist" "$work"

jobs=$(nproc)
for preset in release windows-release windows-i686-release; do
    echo "== build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
[ -n "$version" ] || { echo "package.sh: no project version in build/release" >&2; exit 1; }
deb_version=$version-1
architecture=$(dpkg --print-architecture)
# Every file that ships carries the time of the last commit, so that two packagings of one
# commit differ as little as the tools allow.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
stamp() { find "$@" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# stage BUILD_DIR FOLDER [COMPONENT]: what `cmake --install` puts into FOLDER.
stage() {
    local component=${3:+--component $3}
    # shellcheck disable=SC2086 # no component, or "--component NAME"
    cmake --install "$1" --prefix "$2" $component >/dev/null
}

echo "== Windows: portable zips and installers"
for arch in x64 x86; do
    case $arch in
        x64) build=build/windows-release ;;
        x86) build=build/windows-i686-release ;;
    esac
    folder=$work/Quorvel-$version-$arch
    stage "$build" "$folder"
    stage "$build" "$work/symbols/$arch" symbols
    stamp "$folder"
    (cd "$work" && zip -q -X -9 -r "$dist/Quorvel-$version-$arch.zip" "Quorvel-$version-$arch")
    makensis -V2 -WX -DVERSION="$version" -DARCH="$arch" -DSOURCE="$folder" \
        -DICON="$root/res/Quorvel.ico" -DOUTFILE="$dist/Quorvel-$version-setup-$arch.exe" \
        packaging/windows/Quorvel.nsi
done

echo "== Debian package"
# Laid out as Debian's tools expect a package being built: debian/control, and the package's
# root with its DEBIAN folder in debian/<package>.
deb=$work/debian/quorvel
DESTDIR=$deb stage build/release /usr
stage build/release "$work/symbols/$architecture" symbols
gzip -9n "$deb/usr/share/man/man1/quorvel.1"
docs=$deb/usr/share/doc/quorvel
install -d "$docs" "$deb/usr/share/lintian/overrides" "$deb/DEBIAN"
install -m 0644 packaging/debian/copyright "$docs/copyright"
install -m 0644 packaging/debian/lintian-overrides "$deb/usr/share/lintian/overrides/quorvel"
sed -e "s/@DEB_VERSION@/$deb_version/" -e "s/@VERSION@/$version/" \
    -e "s/@DATE@/$(date -R -u -d "@$SOURCE_DATE_EPOCH")/" packaging/debian/changelog.in |
    gzip -9n >"$docs/changelog.Debian.gz"
# The libraries the program needs, and their least versions, as Debian's own packages find them.
printf 'Source: quorvel\n\nPackage: quorvel\nArchitecture: any\n' >"$work/debian/control"
# quorvel loads libcrypto only when checksums are asked for, so it does not name the library:
# a program that calls what quorvel calls there names it for the tools, with its least version.
cat >"$work/libcrypto-calls.cpp" <<'CALLS'
#include <openssl/evp.h>
int main() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, "", 0);
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
}
CALLS
c++ -o "$deb/libcrypto-calls" "$work/libcrypto-calls.cpp" -lcrypto
# The same for libsqlite3, which quorvel loads when a catalogue is first opened: every call of
# framework/CSqlite.h.
cat >"$work/libsqlite3-calls.cpp" <<'CALLS'
#include <sqlite3.h>
int main() {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_handler(db, nullptr, nullptr);
    sqlite3_exec(db, "", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "SELECT ?1", -1, &statement, nullptr);
    sqlite3_bind_int64(statement, 1, 0);
    sqlite3_bind_text(statement, 1, "", 0, SQLITE_TRANSIENT);
    sqlite3_bind_blob(statement, 1, "", 0, SQLITE_TRANSIENT);
    sqlite3_bind_null(statement, 1);
    sqlite3_step(statement);
    sqlite3_column_type(statement, 0);
    sqlite3_column_int64(statement, 0);
    sqlite3_column_blob(statement, 0);
    sqlite3_column_bytes(statement, 0);
    sqlite3_reset(statement);
    sqlite3_finalize(statement);
    sqlite3_last_insert_rowid(db);
    sqlite3_changes(db);
    sqlite3_errmsg(db);
    sqlite3_extended_errcode(db);
    sqlite3_system_errno(db);
    sqlite3_errstr(0);
    sqlite3_sleep(0);
    sqlite3_close_v2(db);
}
CALLS
c++ -o "$deb/libsqlite3-calls" "$work/libsqlite3-calls.cpp" -lsqlite3
depends=$(cd "$work" && dpkg-shlibdeps -O debian/quorvel/usr/bin/quorvel debian/quorvel/libcrypto-calls \
              debian/quorvel/libsqlite3-calls | sed -n 's/^shlibs:Depends=//p')
rm "$deb/libcrypto-calls" "$deb/libsqlite3-calls"
(cd "$deb" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
sed -e "s/@DEB_VERSION@/$deb_version/" -e "s/@ARCHITECTURE@/$architecture/" \
    -e "s/@INSTALLED_SIZE@/$(du -sk --exclude=DEBIAN "$deb" | cut -f1)/" \
    -e "s/@DEPENDS@/$depends/" packaging/debian/control.in >"$deb/DEBIAN/control"
chmod -R u=rwX,go=rX "$deb"
stamp "$deb"
dpkg-deb --root-owner-group -Zxz --build "$deb" \
    "$dist/quorvel_${deb_version}_$architecture.deb" >/dev/null

echo "== symbols"
# Beside each program, or where the system's debugger looks (/usr/lib/debug/usr/bin for the
# package's quorvel), a program's symbol file is found through the name the program carries.
stamp "$work/symbols"
(cd "$work/symbols" && zip -q -X -9 -r "$dist/Quorvel-$version-symbols.zip" \
    x64 x86 "$architecture")

(cd "$dist" && sha256sum -- * >SHA256SUMS)
echo "== dist/"
(cd "$dist" && ls -l)
