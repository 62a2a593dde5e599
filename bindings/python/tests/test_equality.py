"""The package gives the same bytes as the program, whatever type the text comes in."""

from __future__ import annotations

from pathlib import Path

import pytest
from conftest import (
    CORPUS,
    EXAMPLES,
    TEXT_TYPES,
    as_bytes,
    corpus_files,
    program_output,
    program_outputs,
)

import dorvane

KIND_OF = {".html": "html", ".css": "css", ".js": "js"}
FUNCTION_OF = {"html": dorvane.minify_html, "css": dorvane.minify_css, "js": dorvane.minify_js}

SCRIPT = b"// kept as it is\nconst  a = 1 ;\n\n  function f ( x ) { return x  +  a ; }\n"


@pytest.fixture(scope="module")
def samples(program, tmp_path_factory) -> list[tuple[Path, bytes]]:
    """The examples and a script, each with the program's output for it."""
    folder = tmp_path_factory.mktemp("samples")
    script = folder / "app.js"
    script.write_bytes(SCRIPT)
    sources = [EXAMPLES / "page.html", EXAMPLES / "style.css", script]
    return [(source, program_output(program, source, folder / "out")) for source in sources]


@pytest.mark.parametrize("type_name", TEXT_TYPES)
def test_each_text_type_gives_the_programs_bytes(samples, type_name):
    make = TEXT_TYPES[type_name]
    for source, expected in samples:
        kind = KIND_OF[source.suffix]
        text = source.read_bytes()
        result = FUNCTION_OF[kind](make(text))
        assert type(result) is (str if type_name == "str" else bytes)
        assert as_bytes(result) == expected, source.name
        assert as_bytes(dorvane.minify(make(text), kind)) == expected, source.name


def test_minify_file_gives_the_programs_bytes(samples):
    for source, expected in samples:
        assert dorvane.minify_file(source) == expected, source.name


def test_subclasses_give_plain_results(samples):
    class Text(str):
        pass

    class Data(bytes):
        pass

    source, expected = samples[0]
    text = source.read_bytes()
    for argument, plain in ((Text(text.decode()), str), (Data(text), bytes)):
        result = dorvane.minify_html(argument)
        assert type(result) is plain
        assert as_bytes(result) == expected


# Strs of one-, two- and four-byte characters (é, →, 😀), beside what the minifiers drop or
# rewrite, at both ends, and where the output keeps no wide character at all.
NON_ASCII = [
    ("page.html", "<p>  Grüße  <!-- 注释 -->  <b> 😀 </b> </p>\n<style> a { content : 'é' } </style>"),
    ("page.html", "é<p>  café  </p>  <p> naïve </p> é"),
    ("page.html", "→<ul>\n  <li>‘one’</li>\n  <li>two</li>\n</ul>\n→"),
    ("page.html", "<p>a</p> <!-- 😀 only here --> <p>b</p>"),
    (
        "sheet.css",
        "/* ü */ .ß { margin : 0px ; font-family : 'Noto 日本' }  a::after { content: '→' }",
    ),
    ("sheet.css", "a { color : black } /* → */"),
    ("sheet.css", "😀{ color : white ; }😀"),
]


@pytest.mark.parametrize("name, text", NON_ASCII)
def test_non_ascii_str(program, tmp_path, name, text):
    source = tmp_path / name
    source.write_text(text, encoding="utf-8")
    expected = program_output(program, source, tmp_path / "out")
    result = dorvane.minify(text, KIND_OF[source.suffix])
    assert result.encode() == expected
    assert result == expected.decode()  # a str of the narrowest kind compares equal
    assert result.isascii() == expected.isascii()

    class Text(str):  # stored apart from its object, unlike a plain str
        pass

    assert dorvane.minify(Text(text), KIND_OF[source.suffix]) == result


def test_pinned_corpus(program, tmp_path):
    files = corpus_files()
    if not files:
        pytest.skip(f"no corpus in {CORPUS}: run tests/corpus/fetch")

    outputs = program_outputs(program, files, tmp_path)
    differing = []
    for source, output in zip(files, outputs):
        kind = KIND_OF[source.suffix.lower()]
        data = source.read_bytes()
        if b"\0" in data:  # the program stops at it; the package refuses the text
            with pytest.raises(ValueError, match="cut there"):
                dorvane.minify_file(source)
            continue
        results = (
            dorvane.minify_file(source),
            dorvane.minify(data.decode(), kind).encode(),
            dorvane.minify(bytearray(data), kind),
        )
        if any(result != output for result in results):
            differing.append(str(source.relative_to(CORPUS)))
    assert not differing, f"{len(differing)} of {len(files)} differ, such as {differing[:5]}"
