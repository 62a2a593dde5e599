"""The examples in examples/python and examples/dask give the program's bytes, file for file."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest
from conftest import EXAMPLES, program_outputs

SITE_SCRIPT = EXAMPLES / "python" / "minify_site.py"
CLUSTER_SCRIPT = EXAMPLES / "dask" / "minify_cluster.py"

# Relative path -> content. The first group is minified, the second left as it is.
MINIFIED = {
    "index.html": (EXAMPLES / "page.html").read_bytes(),
    "STYLE.CSS": (EXAMPLES / "style.css").read_bytes(),
    "theme.min.css": b"a { color : black ; margin: 0px }\n",
    ".css": b"b  {  }  a { color : white }\n",
    "blog/2024/post.Html": b"<ul>\n  <li>one</li>\n  <!-- c -->\n</ul>\n",
    "blog/app.js": b"// a comment\nlet  a = 1 ;\n",
}
OTHERS = {
    "notes.css.bak": b"a { color : black }\n",
    "page.htm": b"<p>  a  </p>\n",
    "style.css.": b"a { color : black }\n",
    "assets/logo.png": bytes(range(256)),
    "blog/README": b"  plain  text  \n",
}
BROKEN = "blog/broken.html"  # a NUL byte: refused, while the rest are done

# Files given modes of their own, to show the replacement keeps them.
MODES = {"index.html": 0o640, "blog/app.js": 0o755}


def make_site(root: Path) -> Path:
    """A site under root/site, with links to a file and a folder outside it."""
    site = root / "site"
    for name, content in {**MINIFIED, **OTHERS, BROKEN: b"<p>a</p>\0<p>b</p>"}.items():
        (site / name).parent.mkdir(parents=True, exist_ok=True)
        (site / name).write_bytes(content)
    for name, mode in MODES.items():
        (site / name).chmod(mode)
    outside = root / "outside"
    outside.mkdir()
    (outside / "shared.css").write_bytes(b"a { color : black }\n")
    (site / "shared.css").symlink_to(outside / "shared.css")
    (site / "blog" / "latest.html").symlink_to("2024/post.Html")
    (site / "vendor").symlink_to(outside, target_is_directory=True)
    return site


def expected_outputs(program: Path, site: Path, folder: Path) -> dict[str, bytes]:
    folder.mkdir()
    outputs = program_outputs(program, [site / name for name in MINIFIED], folder)
    return dict(zip(MINIFIED, outputs))


def tree(folder: Path) -> set[str]:
    return {str(path.relative_to(folder)) for path in folder.rglob("*")}


def test_site_is_minified_in_place(program, tmp_path):
    site = make_site(tmp_path)
    expected = expected_outputs(program, site, tmp_path / "expected")
    names_before = tree(site)
    run = subprocess.run(
        [sys.executable, SITE_SCRIPT, "--jobs", "4", site], capture_output=True, check=False
    )

    assert run.returncode == 1
    assert run.stderr.decode().splitlines() == [
        f"minify_site: {site / BROKEN}: NUL byte at offset 8: the text would be cut there"
    ]
    (summary,) = run.stdout.decode().splitlines()
    sizes = f"{sum(map(len, MINIFIED.values()))} => {sum(map(len, expected.values()))} bytes"
    assert summary.startswith(f"minified 6 of 7 files: {sizes}, ")
    assert summary.endswith("; 1 failed")
    for name, output in expected.items():
        assert (site / name).read_bytes() == output, name
    for name, content in {**OTHERS, BROKEN: b"<p>a</p>\0<p>b</p>"}.items():
        assert (site / name).read_bytes() == content, name
    for name, mode in MODES.items():
        assert (site / name).stat().st_mode & 0o7777 == mode, name
    # No temporary file is left, and the links are still links to what they were.
    assert tree(site) == names_before
    assert os.readlink(site / "blog" / "latest.html") == "2024/post.Html"
    assert (tmp_path / "outside" / "shared.css").read_bytes() == b"a { color : black }\n"
    assert (site / "shared.css").is_symlink() and (site / "vendor").is_symlink()


@pytest.mark.filterwarnings("ignore::DeprecationWarning")  # the cluster's own event loop
def test_cluster_example_mirrors_the_folder(program, tmp_path):
    distributed = pytest.importorskip("distributed")
    site = make_site(tmp_path)
    expected = expected_outputs(program, site, tmp_path / "expected")
    destination = tmp_path / "out"
    with distributed.LocalCluster(
        n_workers=4, threads_per_worker=1, processes=True, dashboard_address=None
    ) as cluster:
        command = [sys.executable, CLUSTER_SCRIPT, "--scheduler", cluster.scheduler_address]
        run = subprocess.run(
            [*command, site, destination], capture_output=True, text=True, check=False
        )
        ran_here = "minify_one" in cluster.scheduler.task_prefixes

    assert run.returncode == 1, run.stderr
    assert ran_here, "the tasks did not run on the cluster given"
    assert f"minify_cluster: {site / BROKEN}: NUL byte at offset 8" in run.stderr
    assert run.stdout.splitlines() == [
        f"minified 6 files ({sum(map(len, MINIFIED.values()))} =>"
        f" {sum(map(len, expected.values()))} bytes) and copied 5 on 4 workers; 1 failed"
    ]
    # The links and the file that failed are not mirrored; everything else is.
    assert tree(destination) == {*MINIFIED, *OTHERS, "assets", "blog", "blog/2024"}
    for name, output in expected.items():
        assert (destination / name).read_bytes() == output, name
    for name, content in OTHERS.items():
        assert (destination / name).read_bytes() == content, name
    assert (site / "index.html").read_bytes() == MINIFIED["index.html"]
