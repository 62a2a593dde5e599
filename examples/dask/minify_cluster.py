#!/usr/bin/env python3
"""Minifies a folder of pages across a dask.distributed cluster into a mirrored folder.

    python3 minify_cluster.py [--scheduler ADDRESS] SOURCE DESTINATION

Every .html, .css and .js file under SOURCE (the extension taken from the name's last dot, in
any letter case, as the dorvane program takes it) is minified to the same path under
DESTINATION; other files are copied unchanged, and symbolic links are skipped. Each file is one
task: the worker running it reads the file, minifies it and writes the result, so only paths
travel between this process and the cluster.

Without --scheduler the tasks run on a LocalCluster of worker processes on this machine. With
it they run on the cluster whose scheduler is at ADDRESS; then every worker needs the dorvane
package installed and must see SOURCE and DESTINATION at the same paths (a shared file system).

A file that cannot be minified (it holds a NUL byte, it cannot be read) is named on standard
error and the exit status is 1; the other files are still done. One summary line goes to
standard output.
"""

# mypy: allow-untyped-calls
# (much of distributed's interface is not annotated)

from __future__ import annotations

import argparse
import os
import shutil
import sys
from pathlib import Path

import distributed

import dorvane

EXTENSIONS = (".html", ".css", ".js")


def is_minifiable(name: str) -> bool:
    dot = name.rfind(".")
    return dot >= 0 and name[dot:].lower() in EXTENSIONS


def mirror_folders(source: Path, destination: Path) -> list[Path]:
    """Makes destination's folders, one for each under source, and returns the regular files
    under source relative to it. Links are not followed: what one points at may lie outside."""
    files = []
    for folder, _, file_names in os.walk(source):  # not entering links to folders
        relative = Path(folder).relative_to(source)
        (destination / relative).mkdir(parents=True, exist_ok=True)
        for name in file_names:
            path = Path(folder, name)
            if not path.is_symlink() and path.is_file():
                files.append(relative / name)
    return sorted(files)


def minify_one(source: str, destination: str) -> tuple[bool, int, int]:
    """Runs on a worker: minifies (or copies) the file at source to destination. Returns whether
    it was minified, and its sizes before and after."""
    if not is_minifiable(source):
        shutil.copyfile(source, destination)
        size = os.path.getsize(destination)
        return False, size, size
    minified = dorvane.minify_file(source)
    with open(destination, "wb") as file:
        file.write(minified)
    return True, os.path.getsize(source), len(minified)


def minify_folder(client: distributed.Client, source: Path, destination: Path) -> int:
    """Minifies source into destination on client's cluster; returns the exit status."""
    files = mirror_folders(source, destination)
    # pure=False: a file is read each time it is asked for, not taken from an earlier result.
    futures = client.map(
        minify_one,
        [str(source / file) for file in files],
        [str(destination / file) for file in files],
        pure=False,
    )
    distributed.wait(futures)
    minified = copied = total_before = total_after = 0
    status = 0
    for file, future in zip(files, futures):
        if future.status == "error":
            print(f"minify_cluster: {source / file}: {future.exception()}", file=sys.stderr)
            status = 1
            continue
        was_minified, before, after = future.result()
        if was_minified:
            minified += 1
            total_before += before
            total_after += after
        else:
            copied += 1
    workers = len(client.scheduler_info()["workers"])
    failed = len(files) - minified - copied
    print(
        f"minified {minified} files ({total_before} => {total_after} bytes) and copied {copied}"
        f" on {workers} workers" + (f"; {failed} failed" if failed else "")
    )
    return status


def main() -> int:
    parser = argparse.ArgumentParser(description="Minify a folder of pages on a dask cluster.")
    parser.add_argument("source", type=Path, help="the folder to minify")
    parser.add_argument("destination", type=Path, help="the folder to write, mirroring source")
    parser.add_argument(
        "--scheduler", metavar="ADDRESS", help="a cluster's scheduler (default: a LocalCluster)"
    )
    arguments = parser.parse_args()
    # Absolute, since the workers have working folders of their own.
    source, destination = arguments.source.resolve(), arguments.destination.resolve()
    if not source.is_dir():
        parser.error(f"{arguments.source} is not a folder")
    if destination.is_relative_to(source):
        parser.error("the destination is inside the source")
    if arguments.scheduler is not None:
        with distributed.Client(arguments.scheduler) as client:
            return minify_folder(client, source, destination)
    with distributed.LocalCluster(processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            return minify_folder(client, source, destination)


if __name__ == "__main__":
    sys.exit(main())
