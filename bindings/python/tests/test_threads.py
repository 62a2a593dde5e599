"""Threads minify at once and get the serial results; the GIL is let go during each pass."""

from __future__ import annotations

import threading
from concurrent.futures import ThreadPoolExecutor

import pytest
from conftest import EXAMPLES, TEXT_TYPES, program_outputs

import dorvane

FUNCTIONS = (dorvane.minify_html, dorvane.minify_css, dorvane.minify_js)


def texts() -> list[bytes]:
    """Inputs from a few bytes to a megabyte, each a little different."""
    page = (EXAMPLES / "page.html").read_bytes()
    sheet = (EXAMPLES / "style.css").read_bytes()
    made = []
    for number in range(40):
        unit = (page if number % 2 else sheet) + b"\n<!-- %d -->  /* %d */ \n" % (number, number)
        made.append(unit * (1 + number * number % 400))
    return made


def test_thread_pool_gets_the_serial_results():
    tasks = [
        (function, type_name, text)
        for text in texts()
        for function in FUNCTIONS
        for type_name in ("str", "bytes", "memoryview slice")
    ]
    expected = [function(text) for function, _, text in tasks]

    def run(task):
        function, type_name, text = task
        result = function(TEXT_TYPES[type_name](text))
        return result.encode() if type_name == "str" else result

    with ThreadPoolExecutor(max_workers=32) as pool:
        for _ in range(3):
            assert list(pool.map(run, tasks)) == expected


def test_a_buffer_cannot_be_resized_while_it_is_minified():
    # Another thread gets to run only while a pass has let the GIL go; it finds the buffer
    # exported then, so its resizes fail, and the pass sees one of the texts it may have had.
    data = bytearray((EXAMPLES / "style.css").read_bytes() * 2000)
    allowed = {dorvane.minify_css(bytes(data)), dorvane.minify_css(bytes(data) + b"}")}
    done = threading.Event()
    refused = 0

    def resize():
        nonlocal refused
        while not done.is_set():
            try:
                data.append(ord("}"))
            except BufferError:
                refused += 1
                continue
            while True:
                try:
                    del data[-1]
                    break
                except BufferError:
                    refused += 1

    resizer = threading.Thread(target=resize)
    resizer.start()
    try:
        results = []
        for _ in range(200):
            results.append(dorvane.minify_css(data))
            if refused > 0 and len(results) >= 20:
                break
    finally:
        done.set()
        resizer.join()
    assert refused > 0, "no resize was refused: the pass held the GIL or no export"
    assert set(results) <= allowed


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # the cluster's own event loop
def test_distributed_cluster_matches_the_program(program, tmp_path):
    distributed = pytest.importorskip("distributed")
    sources = []
    for number, text in enumerate(texts()[:12]):
        source = tmp_path / (f"{number}.html" if number % 2 else f"{number}.css")
        source.write_bytes(text)
        sources.append(source)
    (tmp_path / "out").mkdir()
    expected = program_outputs(program, sources, tmp_path / "out")
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=2, processes=True, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as client:
        results = client.gather(client.map(dorvane.minify_file, sources))
    assert results == expected
