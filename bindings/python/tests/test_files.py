"""minify_file picks the minifier by the extension exactly as the program does."""

from __future__ import annotations

import os

import pytest
from conftest import run_program

import dorvane

# (path under the test folder, is the path's last component a folder holding "page")
NAMES = [
    "page.html",
    "PAGE.HTML",
    "style.Css",
    "app.js",
    "theme.min.css",
    ".css",
    "notes.css.bak",
    "page.htm",
    "module.mjs",
    "style.css.",
    "README",
    "site.css/page",  # a dot in a folder counts when the file name has none
    "site.css/page.txt",
    "site/page.js",
]

TEXT = b"<p>  a  </p>  /* c */  a { color : black }  "


@pytest.mark.parametrize("name", NAMES)
def test_extension_rule_matches_the_program(program, tmp_path, name):
    source = tmp_path / name
    source.parent.mkdir(parents=True, exist_ok=True)
    source.write_bytes(TEXT)
    run = run_program(program, source, tmp_path / "out")
    assert run.returncode in (0, 2), run.stderr
    if run.returncode == 2:
        with pytest.raises(ValueError, match="unsupported file type"):
            dorvane.minify_file(source)
    else:
        assert dorvane.minify_file(source) == (tmp_path / "out").read_bytes()
        assert dorvane.minify_file(os.fsencode(source)) == (tmp_path / "out").read_bytes()
        assert dorvane.minify_file(str(source)) == (tmp_path / "out").read_bytes()


def test_unsupported_extension_is_refused_before_the_file_is_opened(tmp_path):
    with pytest.raises(ValueError, match="unsupported file type"):
        dorvane.minify_file(tmp_path / "missing.txt")


@pytest.mark.parametrize(
    "make, error",
    [
        (lambda folder: folder / "missing.css", FileNotFoundError),
        (lambda folder: folder, IsADirectoryError),  # a folder named like a stylesheet
    ],
)
def test_unreadable_file_raises_os_error(tmp_path, make, error):
    folder = tmp_path / "x.css"
    folder.mkdir()
    with pytest.raises(error):
        dorvane.minify_file(make(folder))


def test_nul_in_file_raises(tmp_path):
    source = tmp_path / "page.html"
    source.write_bytes(b"<p>a</p>\0<p>b</p>")
    with pytest.raises(ValueError, match="offset 8: the text would be cut there"):
        dorvane.minify_file(source)


def test_path_of_wrong_type_raises_type_error():
    with pytest.raises(TypeError):
        dorvane.minify_file(42)
