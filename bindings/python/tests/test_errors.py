"""Bad input gets a clear exception and leaves nothing behind."""

from __future__ import annotations

import pytest

import dorvane

FUNCTIONS = {
    "minify_html": dorvane.minify_html,
    "minify_css": dorvane.minify_css,
    "minify_js": dorvane.minify_js,
    "minify": lambda text: dorvane.minify(text, "css"),
}


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("value", [None, 42, 1.5, ["a"], {"a": 1}, object()])
def test_wrong_type_raises_type_error(name, value):
    with pytest.raises(
        TypeError, match=f"str or a bytes-like object, not '{type(value).__name__}'"
    ):
        FUNCTIONS[name](value)


@pytest.mark.parametrize("kind", ["HTML", "Css", "htm", "javascript", "css ", ""])
def test_unknown_kind_raises_value_error(kind):
    with pytest.raises(ValueError, match="unknown kind"):
        dorvane.minify("a {}", kind)


@pytest.mark.parametrize("kind", [None, 1, b"css"])
def test_kind_of_wrong_type_raises_type_error(kind):
    with pytest.raises(TypeError):
        dorvane.minify("a {}", kind)


# (text, where the error says the NUL is): str positions count characters, others bytes.
NUL_CASES = [
    ("\0a { }", "character at index 0"),
    ("a { }\0", "character at index 5"),
    ("ééé\0 a", "character at index 3"),  # byte offset 6 in UTF-8
    ("→→\0", "character at index 2"),
    ("😀 a { }\0", "character at index 7"),
    (b"<p>\0</p>", "byte at offset 3"),
    (bytearray(b"\0"), "byte at offset 0"),
    (memoryview(b"ab\0c")[1:], "byte at offset 1"),
]


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("text, where", NUL_CASES)
def test_nul_raises_value_error(name, text, where):
    with pytest.raises(ValueError, match=f"NUL {where}: the text would be cut there"):
        FUNCTIONS[name](text)


@pytest.mark.parametrize("name", FUNCTIONS)
@pytest.mark.parametrize("text", ["\ud800", "a { color: red }\udfff", "<p>é\udc80</p>", "😀\udbff"])
def test_unencodable_str_raises(name, text):
    with pytest.raises(UnicodeEncodeError):
        FUNCTIONS[name](text)


def test_non_contiguous_buffer_raises_buffer_error():
    with pytest.raises(BufferError):
        dorvane.minify_css(memoryview(b"a { }  ")[::2])


@pytest.mark.parametrize("text", [b"a  {  }", b"a\0{}"])
def test_buffer_is_released_after_the_call(text):
    data = bytearray(text)
    try:
        dorvane.minify_css(data)
    except ValueError:
        pass
    data.extend(b" ")  # a BufferError here would mean the export was kept
    view = memoryview(data)
    try:
        dorvane.minify_css(view)
    except ValueError:
        pass
    view.release()  # refuses while an export of the view is held
