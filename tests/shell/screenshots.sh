#!/bin/sh
# Shows the main window, the Settings dialog, the About box, the progress window of a long
# Display and the Find window with results of the built program one after the other in a virtual
# X display and saves a picture of each in build/screenshots/.
#     tests/shell/screenshots.sh [build directory, build/windows by default]
# Installs xvfb-run, ImageMagick's import and Wine when they are missing (a missing prefix is
# made); the Windows build must have been made.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/windows}
out=$root/build/screenshots
mkdir -p "$out"

if [ -z "${QUORVEL_WINE_SESSION:-}" ]; then
    "$root/cmake/install-missing" xvfb xauth imagemagick wine wine64 python3
    exec env -u DISPLAY "$root/cmake/with-wine" "$0" "$@"
fi

run="$root/cmake/wine-run"
# The caption of the system's folder picker.
picker=${QUORVEL_PICKER_CAPTION:-"Browse for Folder"}
driver="$build/shell/window_driver.exe"
# The program and the driver share a desktop window of Wine's own, which draws the captions and
# frames that a window manager would. The screen is the smallest the dialogs are made to fit.
"$run" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Screenshots /d 640x480 /f >/dev/null
for exe in Quorvel.exe window_driver.exe; do
    "$run" reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\Explorer" /v Desktop \
        /d Screenshots /f >/dev/null
done
# Elsewhere (the tests) the program runs on the ordinary desktop again.
restore() {
    for exe in Quorvel.exe window_driver.exe; do
        "$run" reg delete "HKCU\\Software\\Wine\\AppDefaults\\$exe\\Explorer" /f \
            >/dev/null 2>&1 || true
    done
}
# A tree large enough that its listing is still being written when the picture is taken.
tree=$(mktemp -d "$WINEPREFIX/drive_c/quorvel-shot-XXXXXX")
python3 - "$tree" <<'PY'
import os, sys
for d in range(200):
    folder = os.path.join(sys.argv[1], "Archive", "volume %02d" % d)
    os.makedirs(folder)
    for f in range(1000):
        open(os.path.join(folder, "scan %04d.tif" % f), "wb").close()
PY
# A few folders of pictures, kept in the catalogue by a Display and then searched.
mkdir -p "$tree/Photos"
python3 - "$tree/Photos" <<'PY'
import os, sys
for year, names in (("Beach 2011", ["beach %02d.jpg" % i for i in range(1, 9)]),
                    ("Beach 2014", ["beach sunset.jpg", "beach walk.mov"]),
                    ("Letters", ["beach house lease.pdf", "tax 2011.pdf"])):
    folder = os.path.join(sys.argv[1], year)
    os.makedirs(folder)
    for i, name in enumerate(names):
        with open(os.path.join(folder, name), "wb") as f:
            f.truncate(150000 * (i + 1))
PY
# The prefix's own catalogue is put aside while the program fills one of its own.
catalog_dir="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Nembrant/Quorvel"
if [ -e "$catalog_dir/catalog.db" ]; then mv "$catalog_dir/catalog.db" "$tree/catalog.db.saved"; fi
cleanup() {
    rm -f "$catalog_dir/catalog.db"
    [ ! -e "$tree/catalog.db.saved" ] || mv "$tree/catalog.db.saved" "$catalog_dir/catalog.db"
    restore
    "$run" reg delete "$settings" /f >/dev/null 2>&1 || true
    [ -z "${saved:-}" ] || "$run" reg import "C:\\$(basename "$tree")\\settings.reg" >/dev/null 2>&1 || true
    rm -rf "$tree"
}
trap cleanup EXIT
# The listing goes beside that tree, with sizes and dates, as a tree: the slowest kind. The
# settings the prefix had are put back at the end.
settings='HKCU\Software\Nembrant\Quorvel\settings'
saved="$tree/settings.reg"
"$run" reg export "$settings" "C:\\$(basename "$tree")\\settings.reg" /y >/dev/null 2>&1 ||
    saved=""
for value in size time format; do
    "$run" reg add "$settings" /v $value /t REG_DWORD /d 1 /f >/dev/null
done
"$run" reg add "$settings" /v filename /d "C:\\$(basename "$tree")\\listing.txt" /f >/dev/null
# The later settings too, so that the Settings dialog shows each of its fields in use: folder
# totals, by size (largest last), three levels, two patterns left out, as text.
for value in totals reverse; do
    "$run" reg add "$settings" /v $value /t REG_DWORD /d 1 /f >/dev/null
done
"$run" reg add "$settings" /v sort /t REG_DWORD /d 2 /f >/dev/null
"$run" reg add "$settings" /v depth /t REG_DWORD /d 3 /f >/dev/null
"$run" reg add "$settings" /v exclude /d "node_modules;*.tmp" /f >/dev/null
"$run" "$build/shell/Quorvel.exe" &
program=$!

shot() {
    sleep 1
    import -window root -crop 640x480+0+0 "$out/$1.png"
    echo "$out/$1.png"
}

"$run" "$driver" wait Quorvel
shot main
"$run" "$driver" command Quorvel 1001
"$run" "$driver" wait Settings
shot settings
"$run" "$driver" command Settings 2
"$run" "$driver" command Quorvel 1006
"$run" "$driver" wait "About Quorvel"
shot about
"$run" "$driver" command "About Quorvel" 1
"$run" "$driver" command Quorvel 1000
"$run" "$driver" pick "$picker" "C:\\$(basename "$tree")\\Archive"
"$run" "$driver" wait "Writing the listing"
shot progress
"$run" "$driver" command "Writing the listing" 2
# The pictures are listed into the catalogue, and found again.
"$run" reg add "$settings" /v catalog /t REG_DWORD /d 1 /f >/dev/null
"$run" reg add "$settings" /v depth /t REG_DWORD /d 0 /f >/dev/null
"$run" "$driver" close Quorvel
wait "$program" || true
"$run" "$build/shell/Quorvel.exe" "C:\\$(basename "$tree")\\Photos" &
program=$!
"$run" "$driver" wait "listing.txt - Notepad"
"$run" "$driver" close "listing.txt - Notepad"
"$run" "$driver" command Quorvel 1022
"$run" "$driver" wait "Find in the catalogue"
"$run" "$driver" type "Find in the catalogue" 1024 beach
shot find
"$run" "$driver" close "Find in the catalogue"
"$run" "$driver" command Quorvel 2
wait "$program" || true
