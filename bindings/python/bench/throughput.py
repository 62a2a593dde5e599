"""Throughput of the dorvane package against rcssmin and htmlmin, in one process on the same inputs.

    build-python/venv/bin/python bindings/python/bench/throughput.py [--megabytes 10]

Each input is the pinned corpus's stylesheets or pages (tests/corpus/fetch), read in name order
until there are --megabytes of them; minified files (*.min.*) are left out. It is measured as one
text of that size and as 1 MB texts on one thread, then over a thread pool of 1, 4 and all cores
with a file, 16 files or 1 MB of text a task. "C library" calls libdorvane (build/libdorvane.so.1, or $DORVANE_LIBRARY) through
ctypes into a destination allocated once: the floor the package's own allocation is measured
against. Each figure is the best of a few runs, in MB/s of input (1 MB = 10^6 bytes).
"""

from __future__ import annotations

import argparse
import ctypes
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path
from typing import Callable

import htmlmin
import rcssmin

import dorvane

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from conftest import CORPUS, REPO, corpus_files  # noqa: E402  (the tests' view of the corpus)

MB = 1_000_000


def corpus_texts(extension: str, size: int) -> list[str]:
    """Unminified files of the pinned corpus with EXTENSION, in name order, until SIZE bytes."""
    paths = [path for path in corpus_files() if path.name.endswith(extension)]
    texts, total = [], 0
    for path in paths:
        if total >= size or ".min." in path.name:
            continue
        text = path.read_text(encoding="utf-8")
        texts.append(text)
        total += len(text.encode())
    if total < size:
        raise SystemExit(f"only {total} bytes of {extension} in {CORPUS}: run tests/corpus/fetch")
    return texts


def c_library() -> dict[str, Callable[[bytes], int]]:
    library = ctypes.CDLL(
        os.environ.get("DORVANE_LIBRARY", str(REPO / "build" / "libdorvane.so.1"))
    )
    for name in ("minify_css", "minify_js"):
        getattr(library, name).argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    library.minify_html.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    for name in ("minify_css", "minify_html"):
        getattr(library, name).restype = ctypes.c_size_t
    destinations: dict[int, ctypes.Array[ctypes.c_char]] = {}

    def destination(size: int) -> ctypes.Array[ctypes.c_char]:
        if size not in destinations:
            destinations[size] = ctypes.create_string_buffer(size + 1)
        return destinations[size]

    return {
        "css": lambda text: library.minify_css(text, destination(len(text)), len(text)),
        "html": lambda text: library.minify_html(text, destination(len(text))),
    }


def best_seconds(run: Callable[[], object], repeats: int) -> float:
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def input_size(text: object) -> int:
    if isinstance(text, list):
        return sum(map(input_size, text))
    return len(text.encode()) if isinstance(text, str) else len(text)


def pool_rate(minify: Callable[[object], object], texts: list, threads: int, repeats: int) -> float:
    size = sum(map(input_size, texts))
    with ThreadPoolExecutor(max_workers=threads) as pool:
        return size / MB / best_seconds(lambda: list(pool.map(minify, texts)), repeats)


def measure(
    kind: str, texts: list[str], peer: tuple[str, Callable[[str], str]], cores: int
) -> None:
    whole = "".join(texts)
    whole_bytes = whole.encode()
    size = len(whole_bytes)
    one_mb = [whole_bytes[i : i + MB] for i in range(0, size - MB + 1, MB)]
    one_mb_str = [part.decode(errors="ignore") for part in one_mb]
    c_pass = c_library()[kind]
    package = {"html": dorvane.minify_html, "css": dorvane.minify_css}[kind]
    peer_name, peer_minify = peer
    fast, slow = 7, 2 if kind == "html" else 5

    print(f"\n{kind}: {len(texts)} files, {size / MB:.1f} MB; one thread")
    print(f"{'minifier':30} {'one text':>9} {'1 MB texts':>11}")
    rows = [
        ("C library (ctypes), bytes", c_pass, [whole_bytes], one_mb, fast),
        ("dorvane, bytes", package, [whole_bytes], one_mb, fast),
        ("dorvane, str", package, [whole], one_mb_str, fast),
        (f"{peer_name}, str", peer_minify, [whole], one_mb_str, slow),
    ]
    for name, minify, one_text, parts, repeats in rows:
        figures = [
            size / MB / best_seconds(lambda: [minify(t) for t in one_text], repeats),
            len(parts) * MB / MB / best_seconds(lambda: [minify(t) for t in parts], repeats),
        ]
        print(f"{name:30} {figures[0]:9.1f} {figures[1]:11.1f}")

    counts = sorted({1, 4, cores})
    print(f"{'thread pool':30} " + " ".join(f"{f'{n} threads':>11}" for n in counts))
    batches = [texts[i : i + 16] for i in range(0, len(texts), 16)]
    pools = [
        ("dorvane, str, a file a task", package, texts, fast),
        ("dorvane, str, 16 files a task", lambda batch: [package(t) for t in batch], batches, fast),
        ("dorvane, bytes, 1 MB a task", package, one_mb * 4, fast),
        (f"{peer_name}, str, a file a task", peer_minify, texts, slow),
    ]
    for name, minify, inputs, repeats in pools:
        figures = [pool_rate(minify, inputs, threads, repeats) for threads in counts]
        print(f"{name:30} " + " ".join(f"{figure:11.1f}" for figure in figures))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--megabytes", type=float, default=10)
    size = int(parser.parse_args().megabytes * MB)
    cores = len(os.sched_getaffinity(0))
    print(f"{cores} cores, load average {os.getloadavg()[0]:.1f} at the start")
    html_peer = lambda text: htmlmin.minify(text, remove_comments=True, remove_empty_space=True)
    measure("css", corpus_texts(".css", size), ("rcssmin", rcssmin.cssmin), cores)
    measure("html", corpus_texts(".html", size), ("htmlmin", html_peer), cores)


if __name__ == "__main__":
    main()
