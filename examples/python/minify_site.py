#!/usr/bin/env python3
"""Minifies a built site in place: a site generator's post-build step.

    python3 minify_site.py [--jobs N] FOLDER

Every .html, .css and .js file under FOLDER is replaced by its minified form; the extension is
taken from the name's last dot, in any letter case, as the dorvane program takes it. Other files
and symbolic links are left alone. The files are minified on a pool of threads, which run at
once because the package lets the GIL go while it minifies.

Each file is replaced atomically: its result goes to a temporary file in the same folder, which
gets the original's mode and is then renamed over it, so a server reading the site meanwhile
sees the old file or the new one, never a part. A file that cannot be minified (it holds a NUL
byte, it cannot be read or replaced) is named on standard error and left as it was, the others
are still done, and the exit status is 1. One summary line goes to standard output.
"""

from __future__ import annotations

import argparse
import os
import stat
import sys
import tempfile
from collections.abc import Iterator
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import dorvane

EXTENSIONS = (".html", ".css", ".js")


def is_minifiable(name: str) -> bool:
    dot = name.rfind(".")
    return dot >= 0 and name[dot:].lower() in EXTENSIONS


def site_files(folder: Path) -> Iterator[Path]:
    """The regular files under folder that are minified. Links are neither taken nor followed:
    what one points at may lie outside the site, or be reached twice."""
    with os.scandir(folder) as entries:
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                yield from site_files(Path(entry.path))
            elif entry.is_file(follow_symlinks=False) and is_minifiable(entry.name):
                yield Path(entry.path)


def replace_atomically(path: Path, data: bytes, mode: int) -> None:
    # The temporary file is in the same folder, so the rename stays on one file system and is
    # atomic. It is not synced: after a crash the build is run again anyway.
    descriptor, temporary = tempfile.mkstemp(".tmp", f".{path.name}.", path.parent)
    try:
        with os.fdopen(descriptor, "wb") as file:
            file.write(data)
            os.fchmod(file.fileno(), mode)  # mkstemp made it 0600
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def minify_in_place(path: Path) -> tuple[int, int]:
    """Minifies one file; returns its sizes before and after."""
    status = path.stat()
    minified = dorvane.minify_file(path)
    replace_atomically(path, minified, stat.S_IMODE(status.st_mode))
    return status.st_size, len(minified)


def minify_site(folder: Path, jobs: int | None) -> int:
    """Minifies the site under folder; returns the exit status."""
    paths = sorted(site_files(folder))
    total_before = total_after = 0
    failed: list[tuple[Path, Exception]] = []
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [(path, pool.submit(minify_in_place, path)) for path in paths]
        for path, future in futures:
            try:
                before, after = future.result()
            except (OSError, ValueError) as error:  # ValueError: a NUL in the file
                failed.append((path, error))
                continue
            total_before += before
            total_after += after
    for path, reason in failed:
        print(f"minify_site: {path}: {reason}", file=sys.stderr)
    done = len(paths) - len(failed)
    saved = f", {1 - total_after / total_before:.0%} smaller" if total_before else ""
    print(
        f"minified {done} of {len(paths)} files: {total_before} => {total_after} bytes{saved}"
        + (f"; {len(failed)} failed" if failed else "")
    )
    return 1 if failed else 0


def positive(text: str) -> int:
    number = int(text)
    if number < 1:
        raise argparse.ArgumentTypeError(f"{text} is not a positive number")
    return number


def main() -> int:
    parser = argparse.ArgumentParser(description="Minify a built site in place.")
    parser.add_argument("folder", type=Path, help="the site's folder")
    parser.add_argument(
        "--jobs", type=positive, default=os.cpu_count(), metavar="N", help="threads (one per core)"
    )
    arguments = parser.parse_args()
    if not arguments.folder.is_dir():
        parser.error(f"{arguments.folder} is not a folder")
    return minify_site(arguments.folder, arguments.jobs)


if __name__ == "__main__":
    sys.exit(main())
