#!/usr/bin/env python3
"""Fails when a Windows program imports a function that passes text in the ANSI code page.

    narrow_imports.py OBJDUMP PROGRAM...

Such a function loses every character the code page cannot hold, so the programs call the wide
functions only. The import tables are read with the cross binutils' objdump; the few narrow
functions listed below come with the compiler's run-time libraries, or with the archive library
linked in, and never carry a name, a path or a message of the program.
"""

import re
import subprocess
import sys

RUN_TIME = {
    "CreateEventA": "thread library: unnamed events only",
    "CreateSemaphoreA": "thread library: unnamed semaphores only",
    "GetStartupInfoA": "start-up code: reads the show flags only",
    "GetModuleHandleA": "time functions, 32-bit start-up code: ask for a system or run-time DLL"
                        " by its ASCII name",
    "LoadLibraryA": "32-bit start-up code: loads the unwinder's DLL by its ASCII name",
    "OutputDebugStringA": "run-time libraries: their own messages to a debugger",
    "FormatMessageA": "C++ library (std::system_category, for the checksum threads): the"
                      " system's words for an error code, never a name or path of the program",
}

# libarchive and the compression libraries it is linked with: the programs hand libarchive an
# archive's bytes through reads of their own (wide names) and never ask it to open, create or find
# a file by name, so these calls of its are linked in but never made with a name of the program.
ARCHIVE_LIBRARY = {
    "CreateFileA": "libarchive (archive_windows.c): opening a file by a narrow name, for"
                   " archive_read_open_filename and the disk writer, which the programs never call",
    "GetFileAttributesA": "libarchive (archive_windows.c): the same narrow file functions",
    "_open": "libarchive (archive_windows.c): the same narrow file functions",
    "CryptAcquireContextA": "libarchive (archive_util.c, archive_random.c, archive_digest.c):"
                            " the system's random and digest provider, its container name"
                            " always null",
    "fopen": "bzip2 (bzlib.c): BZ2_bzopen, which libarchive never calls",
}

# Functions without an "A" that take text in the ANSI code page all the same.
NARROW_WITHOUT_SUFFIX = {
    "WinExec", "IsDBCSLeadByte", "OpenFile", "_lopen", "_lcreat", "fopen", "freopen", "_open",
    "_sopen", "_stat", "_stat64", "_stati64", "_access", "remove", "rename", "_unlink", "_mkdir",
    "_chdir", "system", "getenv", "_findfirst", "_findfirst64", "_fullpath", "_mbsrchr",
}


def imports(objdump, program):
    """(dll, function) for every function the program imports by name."""
    dump = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True)
    found, dll = [], None
    for line in dump.stdout.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1)
            continue
        match = re.match(r"\t[0-9a-f]+\t +\d+ +(\S+)$", line)
        if dll and match:
            found.append((dll, match.group(1)))
    return found


def narrow(function):
    if function in RUN_TIME or function in ARCHIVE_LIBRARY:
        return False
    return bool(re.search(r"[a-z0-9]A$", function)) or function in NARROW_WITHOUT_SUFFIX


def main():
    objdump, programs = sys.argv[1], sys.argv[2:]
    failed = False
    for program in programs:
        found = imports(objdump, program)
        if not any(function == "CloseHandle" for _, function in found):
            print("%s: no import table read" % program)
            failed = True
        for dll, function in found:
            if narrow(function):
                print("%s: imports %s from %s" % (program, function, dll))
                failed = True
    if not failed:
        print("no narrow text functions in %d programs" % len(programs))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
