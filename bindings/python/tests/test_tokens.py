"""The script token pass gives ``dorvane --minify-js``'s bytes (.mjs files as modules) for every
way a text can be handed in, and without tokens=True a script stays a copy."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest
from conftest import CORPUS, TEXT_TYPES, as_bytes

import dorvane

# Scripts and modules of the pinned corpus, relative to its npm folder.
CORPUS_FILES = [
    "acorn/dist/acorn.js",
    "acorn/dist/acorn.mjs",
    "jquery/dist/jquery.js",
    "lodash/lodash.js",
    "markdown-it/dist/markdown-it.mjs",
]

# HTML-like comments are comments in a classic script only, so the goal changes this result.
GOAL_SENSITIVE = b"let a = 1 // one\n<!-- html-like\nlet b = a\n-->  also\n;\n"


def program_tokens(program: Path, source: Path) -> bytes:
    run = subprocess.run([program, "--minify-js", source, "-"], capture_output=True, check=False)
    assert run.returncode == 0, f"{source}: {run.stderr.decode()}"
    return run.stdout


def check(program: Path, source: Path) -> None:
    data = source.read_bytes()
    expected = program_tokens(program, source)
    module = source.suffix == ".mjs"
    assert len(expected) < len(data), f"the token pass left {source} whole"
    for name, make in TEXT_TYPES.items():
        text = make(data)
        assert as_bytes(dorvane.minify_js(text, tokens=True, module=module)) == expected, name
        assert as_bytes(dorvane.minify_js(text, module=module)) == data, name
        assert as_bytes(dorvane.minify_js(text)) == data, name


def test_goal_decides_html_like_comments(program, tmp_path):
    sources = [tmp_path / "goal.js", tmp_path / "goal.mjs"]
    for source in sources:
        source.write_bytes(GOAL_SENSITIVE)
    assert program_tokens(program, sources[0]) != program_tokens(program, sources[1])
    for source in sources:
        check(program, source)


@pytest.mark.parametrize("name", CORPUS_FILES)
def test_corpus_matches_the_program(program, name):
    source = CORPUS / "npm" / name
    if not source.exists():
        pytest.skip(f"no {source}: tests/corpus/fetch")
    check(program, source)


def test_options_are_keywords_only():
    with pytest.raises(TypeError):
        dorvane.minify_js("a", True)  # type: ignore[misc]
