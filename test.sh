#!/bin/bash
# Builds and tests Quorvel, step by step: natively, under the sanitizers, the Windows build under
# Wine, and the release files.
#     ./test.sh              every step, in the order of ./test.sh --list (what CI runs)
#     ./test.sh STEP...      only the steps named, in that same order
#     ./test.sh --list       the steps, one a line, with what each does
# Each step installs what it needs that is missing (as root, with apt-get), and builds what it
# needs itself, so that any step works alone on a fresh clone: a build that is up to date costs
# a moment (cmake --build does only what changed), and the release files are made once a run.
# Wine runs in WINEPREFIX (build/wine by default, see cmake/with-wine), made when it is missing.
set -euo pipefail
cd "$(dirname "$0")"

# The steps in the order they run: each name, then what the step does.
steps=(
  install "installs every package that the steps below need and that is missing"
  native "builds for Linux (build/native) and runs ctest --preset native"
  asan "the same under AddressSanitizer and UndefinedBehaviorSanitizer (build/asan)"
  tsan "the tests that start threads, under ThreadSanitizer (build/tsan)"
  fuzz "runs each fuzz target for about 20 seconds (tests/fuzz/run 20)"
  windows "builds for Windows x86_64 (build/windows)"
  windows-i686 "builds for Windows i686 (compiled only: 32-bit programs cannot run here)"
  wine "the Windows x86_64 build's tests under Wine and Xvfb (ctest --preset windows)"
  package "makes every release file in dist/ (./package.sh)"
  release-files "checks the files of dist/, their contents and the Debian package"
  installer "installs, starts and removes the x64 installer under Wine, in a new prefix"
)

list() {
  local i
  for ((i = 0; i < ${#steps[@]}; i += 2)); do
    printf '%-15s %s\n' "${steps[i]}" "${steps[i + 1]}"
  done
}
known() {
  local i
  for ((i = 0; i < ${#steps[@]}; i += 2)); do
    [ "${steps[i]}" != "$1" ] || return 0
  done
  return 1
}

# What each step needs installed.
build_packages=(cmake ninja-build g++ libssl-dev libsqlite3-dev libutf8proc-dev libarchive-dev
                googletest python3)
# setpriv (util-linux) runs the permission tests without privileges, tzdata gives the time zones
# of the date tests, chromium opens the HTML listing in a real browser (its search too),
# pdftotext (poppler-utils) reads back the page it printed, and setfacl and getfacl (acl) show
# that a replaced listing keeps its access control list. The archives' tests make an ISO image
# with xorriso, a 7z archive with 7z (p7zip-full) and a tar.zst with zstd.
native_packages=("${build_packages[@]}" util-linux tzdata chromium poppler-utils acl xorriso
                 p7zip-full zstd)
fuzz_packages=(cmake ninja-build clang libclang-rt-dev libssl-dev libsqlite3-dev libutf8proc-dev
               libarchive-dev)
# The Windows programs compile in SQLite and utf8proc from Debian's source packages of the versions
# libsqlite3-0 and libutf8proc2 have: apt-get source unpacks them with dpkg-dev (xz-utils), and
# SQLite's amalgamation is made with tclsh (tcl), cc and make. libarchive and its compression
# libraries come the same way, of the versions of libarchive13, zlib1g, libbz2-1.0, liblzma5 and
# libzstd1, each built by its own CMake (cmake, ninja-build).
windows_packages=(cmake ninja-build mingw-w64 googletest libsqlite3-0 libutf8proc2 dpkg-dev xz-utils
                  tcl gcc make libarchive13 zlib1g libbz2-1.0 liblzma5 libzstd1)
# libarchive's test and the archives' tests under Wine make a tar.zst with zstd, 7z archives with
# 7z (p7zip-full) and an ISO image with xorriso.
wine_packages=("${windows_packages[@]}" python3 wine wine64 xvfb xauth zstd p7zip-full xorriso)
release_packages=(python3 lintian man-db)

jobs=$(nproc)
# build PRESET: configures and builds it, doing only what changed.
build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j"$jobs"
}
# ./package.sh empties dist/ and makes it again: once a run, by the first step that needs it.
dist_made=""
make_dist() {
  [ -z "$dist_made" ] || return 0
  ./package.sh
  dist_made=1
}

step_install() {
  cmake/install-missing "${native_packages[@]}" "${fuzz_packages[@]}" "${wine_packages[@]}" \
    "${release_packages[@]}"
}
step_native() {
  cmake/install-missing "${native_packages[@]}"
  build native
  ctest --preset native
}
# The core, the command line and their tests once more, stopping at the first finding.
step_asan() {
  cmake/install-missing "${native_packages[@]}"
  build asan
  ctest --preset asan
}
# The read-ahead's threads, the stat batch's second thread and an interrupt while they run.
step_tsan() {
  cmake/install-missing "${build_packages[@]}" util-linux tzdata
  build tsan
  ctest --preset tsan
}
# clang's libFuzzer on the command-line parser, the profile's values, the walk and the listing
# reader (the README has a longer run).
step_fuzz() {
  cmake/install-missing "${fuzz_packages[@]}"
  tests/fuzz/run 20
}
step_windows() {
  cmake/install-missing "${windows_packages[@]}"
  build windows
}
step_windows-i686() {
  cmake/install-missing "${windows_packages[@]}"
  build windows-i686
}
# One display and one wineserver for the whole run: Wine's start-up would dominate otherwise.
# The tests always get a display of their own, never the user's desktop.
step_wine() {
  cmake/install-missing "${wine_packages[@]}"
  build windows
  env -u DISPLAY cmake/with-wine ctest --preset windows
}
# The release files are checked as they ship: the programs in the zips, the Debian package
# unpacked (not installed) and linted, and the x64 installer installed, started and removed
# under Wine in a new prefix of its own, driven by the windows build's window_driver.exe.
step_package() {
  make_dist
}
step_release-files() {
  cmake/install-missing "${release_packages[@]}"
  make_dist
  python3 tests/package/release_test.py dist
}
step_installer() {
  cmake/install-missing "${wine_packages[@]}"
  make_dist
  build windows
  env -u DISPLAY tests/package/installer_test.sh dist build/windows/shell/window_driver.exe
}

usage_error() {
  echo "test.sh: $1; the steps are:" >&2
  list >&2
  exit 2
}
for argument in "$@"; do
  case $argument in
    --list)
      list
      exit 0
      ;;
    -*) usage_error "no option $argument (./test.sh [--list | STEP...])" ;;
    *) known "$argument" || usage_error "no step named '$argument'" ;;
  esac
done

step=""
report_failure() {
  local status=$?
  [ "$status" = 0 ] || [ -z "$step" ] || echo "== FAILED: step $step (exit status $status)" >&2
}
trap report_failure EXIT

ran=()
for ((i = 0; i < ${#steps[@]}; i += 2)); do
  name=${steps[i]}
  if [ $# -gt 0 ] && ! printf '%s\n' "$@" | grep -qxF -- "$name"; then
    continue
  fi
  step=$name
  echo "== $name: ${steps[i + 1]}"
  "step_$name"
  ran+=("$name")
done
step=""

if [ $# -eq 0 ]; then
  echo "== all tests passed"
else
  echo "== passed: ${ran[*]}"
fi
