#!/usr/bin/env python3
"""Game manifest of a folder, so that the manifest and the served files always agree.

    python3 manifest.py FOLDER [--out FILE] [--res PATTERN]... [--check PATTERN]...

Every folder becomes a "dir" item with its contents, every file a "file" item
with its lowercase MD5, size and modification time (whole seconds, UTC).
Patterns (fnmatch, on the path relative to FOLDER with "/") mark files as
"res" or "check" instead. Links are skipped. Without --out the manifest goes
to standard output; with it, it is written to a scratch file and renamed,
readable by all (0644, the folders it makes 0755) whatever the umask, as a
web server serving the folder as another user has to read it.
"""

import argparse
import fnmatch
import hashlib
import json
import os
import sys
import tempfile


def _md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(2 * 1024 * 1024), b""):
            digest.update(block)
    return digest.hexdigest()


def _file_type(relative, res, check):
    if any(fnmatch.fnmatchcase(relative, p) for p in check):
        return "check"
    if any(fnmatch.fnmatchcase(relative, p) for p in res):
        return "res"
    return "file"


def items(folder, res=(), check=(), relative=""):
    result = []
    with os.scandir(folder) as entries:
        for entry in sorted(entries, key=lambda e: e.name):
            if entry.is_symlink():
                continue
            rel = f"{relative}/{entry.name}" if relative else entry.name
            stat = entry.stat()
            if entry.is_dir():
                result.append({"type": "dir", "name": entry.name, "date_change": int(stat.st_mtime),
                               "data": items(entry.path, res, check, rel)})
            elif entry.is_file():
                result.append({"type": _file_type(rel, res, check), "name": entry.name,
                               "hash": _md5(entry.path), "size": stat.st_size,
                               "date_change": int(stat.st_mtime)})
    return result


def build(folder, res=(), check=()):
    return {"data": items(folder, res, check)}


FILE_MODE = 0o644
FOLDER_MODE = 0o755


def make_folders(directory):
    """Makes the folder and its missing parents, each FOLDER_MODE (mkdir's mode is cut by the umask)."""
    directory = os.path.abspath(directory)
    if os.path.isdir(directory):
        return
    make_folders(os.path.dirname(directory))
    try:
        os.mkdir(directory)
    except FileExistsError:
        if not os.path.isdir(directory):
            raise
        return
    os.chmod(directory, FOLDER_MODE)


def write(folder, out, res=(), check=()):
    text = json.dumps(build(folder, res, check), ensure_ascii=False, indent=1)
    directory = os.path.dirname(os.path.abspath(out))
    make_folders(directory)
    # mkstemp makes its file for the owner alone.
    fd, scratch = tempfile.mkstemp(prefix=".manifest.", dir=directory)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        os.fchmod(f.fileno(), FILE_MODE)
        f.write(text)
    os.replace(scratch, out)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Builds a game manifest from a folder.")
    parser.add_argument("folder")
    parser.add_argument("--out")
    parser.add_argument("--res", action="append", default=[], metavar="PATTERN")
    parser.add_argument("--check", action="append", default=[], metavar="PATTERN")
    args = parser.parse_args(argv)
    if not os.path.isdir(args.folder):
        parser.error(f"not a folder: {args.folder}")
    if args.out:
        write(args.folder, args.out, args.res, args.check)
    else:
        json.dump(build(args.folder, args.res, args.check), sys.stdout, ensure_ascii=False, indent=1)
        sys.stdout.write("\n")


if __name__ == "__main__":
    main()
