#!/usr/bin/env python3
"""Makes the archives that libarchive_tests reads, each holding the same small tree.

    make_archives.py FOLDER

FOLDER is emptied and filled with one archive of each kind (sample.zip, sample.tar.gz, ...).
Where a tool that makes a kind is missing, FOLDER/<name>.skipped says which, and the test of
that kind is skipped with the reason.

The tree, which LibarchiveTest.cpp knows as well: every file holds its own name on 200 lines, so
that each archive really compresses its contents and reading them back checks the decompressor.
    readme.txt
    docs/café menü.txt
    docs/日本語.txt
    empty/
"""

import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

FILES = ["readme.txt", "docs/café menü.txt", "docs/日本語.txt"]
FOLDERS = ["docs", "empty"]


def contents(name):
    return ((name + "\n") * 200).encode("utf-8")


def make_tree(root):
    for folder in FOLDERS:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    for name in FILES:
        with open(os.path.join(root, name), "wb") as file:
            file.write(contents(name))


def make_zip(tree, path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for folder in FOLDERS:
            archive.write(os.path.join(tree, folder), folder + "/")
        for name in FILES:
            archive.write(os.path.join(tree, name), name)


def make_tar(tree, path, mode):
    # PAX, as Python writes by default: its names are UTF-8 whatever the reader's code page.
    with tarfile.open(path, mode, format=tarfile.PAX_FORMAT) as archive:
        for name in FOLDERS + FILES:
            archive.add(os.path.join(tree, name), name, recursive=False)


def run(command, cwd=None):
    subprocess.run(command, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def make_zst(tree, path):
    plain = path[:-len(".zst")]
    make_tar(tree, plain, "w")
    run(["zstd", "-q", "--rm", "-o", path, plain])


def make_7z(method):
    def make(tree, path):
        # The folders with what they hold, and the files beside them.
        top = FOLDERS + [name for name in FILES if "/" not in name]
        run(["7z", "a", "-bd", "-m0=" + method, os.path.abspath(path)] + top, cwd=tree)
    return make


def make_iso(tree, path):
    # Rock Ridge for the full names, Joliet for Windows' readers.
    if shutil.which("xorriso"):
        run(["xorriso", "-as", "mkisofs", "-quiet", "-R", "-J", "-V", "SAMPLE", "-o", path, tree])
    else:
        run(["genisoimage", "-quiet", "-input-charset", "utf-8", "-R", "-J", "-V", "SAMPLE",
             "-o", path, tree])


# Each archive: its file name, the program that must be found to make it (None: Python's own),
# and how it is made.
ARCHIVES = [
    ("sample.zip", None, make_zip),
    ("sample.tar.gz", None, lambda tree, path: make_tar(tree, path, "w:gz")),
    ("sample.tar.bz2", None, lambda tree, path: make_tar(tree, path, "w:bz2")),
    ("sample.tar.xz", None, lambda tree, path: make_tar(tree, path, "w:xz")),
    ("sample.tar.zst", "zstd", make_zst),
    ("sample-lzma2.7z", "7z", make_7z("LZMA2")),
    ("sample-bzip2.7z", "7z", make_7z("BZip2")),
    ("sample-deflate.7z", "7z", make_7z("Deflate")),
    ("sample-ppmd.7z", "7z", make_7z("PPMd")),
    ("sample.iso", "xorriso", make_iso),
]


def main():
    folder = sys.argv[1]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    with tempfile.TemporaryDirectory() as tree:
        make_tree(tree)
        for name, tool, make in ARCHIVES:
            if tool == "xorriso" and not shutil.which(tool) and shutil.which("genisoimage"):
                tool = "genisoimage"
            if tool and not shutil.which(tool):
                with open(os.path.join(folder, name + ".skipped"), "w") as skipped:
                    skipped.write("no %s program to make it here" % tool)
                continue
            make(tree, os.path.join(folder, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
