#!/bin/bash
# The x64 installer under Wine, in a new Wine prefix of the test's own, as a user installs and
# removes Quorvel: a silent install; the files, the Start-menu shortcut and the entry in the
# list of installed programs; "List with Quorvel" in the right-click menus of folders, drives and
# a folder's background, each command listing its folder with the installed Quorvel.exe; the
# installed Quorvel.exe started and closed; a silent uninstall that leaves nothing it installed
# (the menu entries included) but keeps the user's settings; and once more, an uninstall
# with /PURGE that takes the settings too and keeps a listing the user wrote into the folder.
#     tests/package/installer_test.sh DIST WINDOW_DRIVER
# DIST is package.sh's dist/, WINDOW_DRIVER the window_driver.exe of the Windows test build.
# The checks run in a session of cmake/with-wine, which makes the prefix and ends Wine (and the
# Xvfb it starts when there is no display) afterwards, also when a check fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(realpath "$1")
driver=$(realpath "$2")

version=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
installer=$dist/Quorvel-$version-setup-x64.exe
zip=$dist/Quorvel-$version-x64.zip
run=$root/cmake/wine-run

# A new prefix, made by the Wine session that runs the checks below and removed afterwards.
if [ -z "${QUORVEL_INSTALLER_PREFIX:-}" ]; then
    scratch=$(mktemp -d /tmp/quorvel-installer-XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    # No menu entries on the host's desktop for the shortcut: the test touches nothing outside.
    status=0
    env QUORVEL_INSTALLER_PREFIX=1 WINEPREFIX="$scratch/wine" \
        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" \
        "$root/cmake/with-wine" "$0" "$@" || status=$?
    exit $status
fi

failures=0
check() {  # check DESCRIPTION COMMAND...
    local description=$1
    shift
    if "$@"; then
        echo "ok: $description"
    else
        echo "FAIL: $description"
        failures=$((failures + 1))
    fi
}

folder="$WINEPREFIX/drive_c/Program Files/Nembrant/Quorvel"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quorvel.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'
settings_key='HKCU\Software\Nembrant\Quorvel'

# value KEY NAME: the data of one registry value, as reg shows it; fails when there is none.
value() {
    "$run" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z_]* *//p" | grep .
}
has_value() { value "$@" >/dev/null; }
# default_value KEY: the data of the key's default value.
default_value() {
    "$run" reg query "$1" /ve 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *([^)]*) *REG_[A-Z_]* *//p' | grep .
}
key_exists() { "$run" reg query "$1" >/dev/null 2>&1; }
key_missing() { ! key_exists "$1"; }
equals() { [ "$1" = "$2" ] || { echo "  '$1' is not '$2'"; return 1; }; }
folder_holds() {  # folder_holds NAME...: exactly these files, nothing else
    local listed
    listed=$(cd "$folder" 2>/dev/null && ls -A | sort | tr '\n' ' ')
    equals "$listed" "$(printf '%s\n' "$@" | sort | tr '\n' ' ')"
}
same_as_in_zip() {
    python3 - "$zip" "Quorvel-$version-x64/$1" "$folder/$1" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive, open(sys.argv[3], "rb") as installed:
    sys.exit(archive.read(sys.argv[2]) != installed.read())
EOF
}
# The size that the list of installed programs shows, in KiB, against the files' own.
size_is_estimated() {
    local estimated files
    estimated=$(($(value "$uninstall_key" EstimatedSize)))
    files=$(($(cat "$folder"/* | wc -c) / 1024))
    [ "$estimated" -ge "$files" ] && [ "$estimated" -le $((files + 4)) ] ||
        { echo "  EstimatedSize $estimated KiB for $files KiB of files"; return 1; }
}
# Starts the installed program as the shortcut does and waits for its window.
start() {
    "$run" 'C:\Program Files\Nembrant\Quorvel\Quorvel.exe' &
    program=$!
    "$run" "$driver" wait Quorvel
}
# The Help button starts the help viewer on help.chm beside the program: its window takes the
# title the help file gives it. The viewer is then ended, as nothing else would end it.
help_opens() {
    "$run" "$driver" command Quorvel 57670 && "$run" "$driver" wait "Quorvel Help"
    local found=$?
    "$run" taskkill /IM hh.exe /F >/dev/null 2>&1
    return $found
}
# Exit ends the program, with status 0.
close() {
    "$run" "$driver" command Quorvel 2 || return 1
    for _ in $(seq 600); do
        kill -0 "$program" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$program" 2>/dev/null; then
        echo "  the program did not end"
        kill "$program"
        return 1
    fi
    wait "$program"
}
# Runs the QuietUninstallString of the uninstall key, with more options if given, and waits for
# the uninstaller: it goes on as a copy of itself in the temporary folder, given "_?=" and the
# program's folder, so that it can remove its own file.
quiet_uninstall() {
    local command program options
    command=$(value "$uninstall_key" QuietUninstallString) || return 1
    program=${command#\"}
    program=${program%%\"*}
    options=${command##*\"}
    # shellcheck disable=SC2086 # the options as separate words
    "$run" "$program" $options "$@" || return 1
    for _ in $(seq 1200); do
        uninstaller_runs || return 0
        sleep 0.1
    done
    echo "  the uninstaller did not end"
    return 1
}
uninstaller_runs() {
    local pid
    for pid in $(grep -lsz "^WINEPREFIX=$WINEPREFIX\$" /proc/[0-9]*/environ |
                 sed 's|/proc/\([0-9]*\)/environ|\1|'); do
        { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q '_?=' && return 0
    done
    return 1
}

# The right-click menu entries, for all users as the installation is.
classes='HKLM\Software\Classes'
menu_classes=(Directory Drive 'Directory\Background')
program_command='"C:\Program Files\Nembrant\Quorvel\Quorvel.exe"'
# menu_lists CLASS FOLDER: the entry's command, with the folder put in as the shell does,
# starts Quorvel.exe, which lists the folder into the listing file set below and opens it.
listing='C:\menu-listing.txt'
menu_lists() {
    local command header
    command=$(default_value "$classes\\$1\shell\Quorvel\command") || return 1
    command=${command//%1/$2}
    command=${command//%V/$2}
    rm -f "$WINEPREFIX/drive_c/menu-listing.txt"
    "$run" "$driver" run "$command" || return 1
    "$run" "$driver" wait "menu-listing.txt - Notepad" || return 1
    "$run" taskkill /IM notepad.exe /F >/dev/null 2>&1
    header=$(sed -n '6p' "$WINEPREFIX/drive_c/menu-listing.txt" | tr -d '\r')
    "$run" "$driver" command Quorvel 2
    for _ in $(seq 600); do
        "$run" "$driver" find Quorvel || break
        sleep 0.1
    done
    equals "$header" "${3:-$2\\}"
}

# Windows closed in a display without a window manager are left to Wine.
"$run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null

echo "== silent install"
check "the installer ends with 0" "$run" "$installer" /S
check "the program's folder holds the programs, the help, the licences and the uninstaller" \
    folder_holds Quorvel.exe quorvelc.exe help.chm licenses.txt uninstall.exe
for file in Quorvel.exe quorvelc.exe help.chm licenses.txt; do
    check "$file is the one in the portable zip" same_as_in_zip "$file"
done
check "nothing in the 32-bit Program Files" \
    test ! -e "$WINEPREFIX/drive_c/Program Files (x86)/Nembrant"
check "the Start-menu shortcut points at Quorvel.exe" \
    grep -qa 'Nembrant\\Quorvel\\Quorvel.exe' "$shortcut"
check "DisplayName" equals "$(value "$uninstall_key" DisplayName)" "Quorvel"
check "DisplayVersion" equals "$(value "$uninstall_key" DisplayVersion)" "$version"
check "Publisher" equals "$(value "$uninstall_key" Publisher)" "Nembrant"
check "DisplayIcon" equals "$(value "$uninstall_key" DisplayIcon)" \
    'C:\Program Files\Nembrant\Quorvel\Quorvel.exe,0'
check "UninstallString" equals "$(value "$uninstall_key" UninstallString)" \
    '"C:\Program Files\Nembrant\Quorvel\uninstall.exe"'
check "QuietUninstallString" equals "$(value "$uninstall_key" QuietUninstallString)" \
    '"C:\Program Files\Nembrant\Quorvel\uninstall.exe" /S'
check "EstimatedSize" size_is_estimated
check "the key is in the 64-bit registry only" \
    key_missing 'HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Quorvel'

echo "== the right-click menu"
for class in "${menu_classes[@]}"; do
    check "$class: List with Quorvel" \
        equals "$(default_value "$classes\\$class\shell\Quorvel")" "List with Quorvel"
    check "$class: the program's icon" equals "$(value "$classes\\$class\shell\Quorvel" Icon)" \
        'C:\Program Files\Nembrant\Quorvel\Quorvel.exe,0'
done
check "folders: the command" equals "$(default_value "$classes\Directory\shell\Quorvel\command")" \
    "$program_command \"%1\""
check "drives: the command" equals "$(default_value "$classes\Drive\shell\Quorvel\command")" \
    "$program_command \"%1\""
check "a folder's background: the command" \
    equals "$(default_value "$classes\Directory\Background\shell\Quorvel\command")" \
    "$program_command \"%V\""
# Listed with the user's settings: one level, so that a drive is quick.
mkdir -p "$WINEPREFIX/drive_c/menu test/sub"
"$run" reg add "$settings_key\\settings" /v filename /d "$listing" /f >/dev/null
"$run" reg add "$settings_key\\settings" /v depth /t REG_DWORD /d 1 /f >/dev/null
check "a folder's entry lists the folder" menu_lists Directory 'C:\menu test'
check "a drive's entry lists the drive" menu_lists Drive 'C:\' 'C:\'
check "a background's entry lists the folder" menu_lists 'Directory\Background' 'C:\menu test'
"$run" reg delete "$settings_key\\settings" /f >/dev/null

echo "== the installed program"
check "Quorvel.exe starts and shows its window" start
check "Help opens the installed help.chm" help_opens
check "Exit ends the program" close
check "it kept its settings key" key_exists "$settings_key\\settings"
check "it stamped its first exit" has_value "$settings_key\\Setup" t_first_update
"$run" reg add "$settings_key\\settings" /v size /t REG_DWORD /d 1 /f >/dev/null

echo "== silent uninstall"
check "the uninstaller ends with 0" quiet_uninstall
check "the program's folder is gone" test ! -e "$folder"
check "the maker's folder is gone" test ! -e "$WINEPREFIX/drive_c/Program Files/Nembrant"
check "the shortcut is gone" test ! -e "$shortcut"
check "the uninstall key is gone" key_missing "$uninstall_key"
for class in "${menu_classes[@]}"; do
    check "$class: the menu entry is gone" key_missing "$classes\\$class\shell\Quorvel"
done
check "the user's settings stay" equals "$(value "$settings_key\\settings" size)" "0x1"

echo "== install again, a listing in the folder, uninstall with /PURGE"
check "the installer ends with 0" "$run" "$installer" /S
echo "a listing" >"$folder/quorvel.txt"
check "the uninstaller ends with 0" quiet_uninstall /PURGE
check "only the user's listing is left" folder_holds quorvel.txt
check "the shortcut is gone" test ! -e "$shortcut"
check "the uninstall key is gone" key_missing "$uninstall_key"
check "the settings are gone" key_missing 'HKCU\Software\Nembrant'

if [ "$failures" -gt 0 ]; then
    echo "installer_test: $failures checks failed"
    exit 1
fi
echo "installer_test: all checks passed"
