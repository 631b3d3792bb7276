#!/bin/bash
# Builds everything and runs every test: natively, and the Windows build under Wine.
# Installs what is missing first (as root, with apt-get). Usage: ./test.sh
# Wine runs in WINEPREFIX (~/.wine by default), which is made when it is missing.
set -euo pipefail
cd "$(dirname "$0")"

step=""
begin() {
  step=$1
  echo "== $step"
}
report_failure() {
  local status=$?
  [ "$status" = 0 ] || echo "== FAILED: $step (exit status $status)" >&2
}
trap report_failure EXIT

begin "installing what is missing"
# chromium: the HTML listing is opened in a real browser once.
cmake/install-missing cmake ninja-build g++ libssl-dev googletest python3 util-linux tzdata mingw-w64 wine \
  wine64 xvfb xauth chromium

jobs=$(nproc)
begin "native build"
cmake --preset native >/dev/null
cmake --build --preset native -j"$jobs"

begin "native tests"
ctest --preset native

# ---- Sanitizers and fuzzing ----------------------------------------------------------------
# The core, the command line and their tests once more, under AddressSanitizer and
# UndefinedBehaviorSanitizer; then clang's libFuzzer on the command-line parser, the profile's
# values and the walk, about 20 s each (tests/fuzz/run; the README has a longer run).
begin "sanitizer build"
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"

begin "native tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --preset asan

begin "fuzzing: the command line, the profile's values and the walk"
cmake/install-missing clang libclang-rt-dev
tests/fuzz/run 20

begin "Windows x86_64 build"
cmake --preset windows >/dev/null
cmake --build --preset windows -j"$jobs"

begin "Windows i686 build (compiled only: 32-bit programs cannot run here)"
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 -j"$jobs"

# One display and one wineserver for the whole run: Wine's start-up would dominate otherwise.
# The tests always get a display of their own, never the user's desktop.
begin "Windows tests under Wine"
env -u DISPLAY cmake/with-wine ctest --preset windows

# ---- Releases ------------------------------------------------------------------------------
# ./package.sh makes every release file in dist/, and they are checked as they ship: the
# programs in the zips, the Debian package unpacked (not installed) and linted, and the x64
# installer installed, started and removed under Wine in a new prefix of its own, driven by the
# windows build's window_driver.exe.
begin "release files (./package.sh)"
cmake/install-missing lintian man-db python3 xvfb xauth
./package.sh

begin "release files: their contents and the Debian package"
python3 tests/package/release_test.py dist

begin "release files: the x64 installer under Wine"
env -u DISPLAY tests/package/installer_test.sh dist build/windows/shell/window_driver.exe

begin "done"
echo "== all tests passed"
