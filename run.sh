#!/bin/sh
# Usage: ./run.sh [DIRECTORY]
#
# Installs the build tools that are missing (Debian's packages, through apt-get), builds quorvel
# in release mode and writes the tree listing of DIRECTORY, the current directory by default,
# with sizes and dates, to standard output. Everything else goes to standard error, so
# "./run.sh DIR > listing.txt" captures the listing alone.
set -eu

repo=$(cd "$(dirname "$0")" && pwd)
directory=${1:-.}
"$repo/cmake/install-missing" cmake g++ ninja-build libssl-dev libsqlite3-dev libutf8proc-dev \
    libarchive-dev >&2

(cd "$repo" && cmake --preset release && cmake --build --preset release) >&2

exec "$repo/build/release/cli/quorvel" --tree --size --date "$directory"
