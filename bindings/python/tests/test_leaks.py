"""100,000 calls over every path, failures included, keep the process's memory flat."""

from __future__ import annotations

import os

from conftest import EXAMPLES

import dorvane


def resident_bytes() -> int:
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def calls():
    """One call of each kind, on a fresh 3 KB text each time, so a kept reference to the
    argument, a result or a copy would grow the process by megabytes."""
    page = (EXAMPLES / "page.html").read_bytes()
    sheet = (EXAMPLES / "style.css").read_bytes().decode()
    return [
        lambda n: dorvane.minify_html(page + b"%d" % n),
        lambda n: dorvane.minify_css(sheet + str(n)),
        lambda n: dorvane.minify_css("é" + sheet + str(n)),
        lambda n: dorvane.minify_html("→" + page.decode() + str(n)),
        lambda n: dorvane.minify_js(bytearray(page) + b"%d" % n),
        lambda n: dorvane.minify(memoryview(page + b"%d" % n)[1:], "html"),
        lambda n: dorvane.minify(sheet + str(n), "css"),
        lambda n: dorvane.minify_css(sheet + "\0" + str(n)),
        lambda n: dorvane.minify_html(bytearray(page + b"\0%d" % n)),
        lambda n: dorvane.minify_css("é" + sheet + "\ud800" + str(n)),
        lambda n: dorvane.minify(sheet + str(n), "xml"),
        lambda n: dorvane.minify_css(n),
    ]


def run(count: int) -> None:
    made = calls()
    for n in range(count):
        try:
            made[n % len(made)](n)
        except (TypeError, ValueError):
            pass


def test_100000_calls_keep_memory_bounded():
    run(20_000)  # lets the allocators reach their working size
    before = resident_bytes()
    run(100_000)
    grown = resident_bytes() - before
    assert grown < 4 * 2**20, f"the process grew by {grown / 2**20:.1f} MiB"
