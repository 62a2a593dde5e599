"""dorvane: one-pass minifiers for HTML, CSS and JavaScript.

Each function takes a str, minified as UTF-8 and returned as a str, or a bytes-like object
(bytes, bytearray, memoryview, ...), returned as bytes, and gives the same bytes as the
``dorvane`` program. The GIL is released while a text is minified, so a thread pool minifies
on all cores.

>>> import dorvane
>>> dorvane.minify_css("a { color : black ; margin: 0px }")
'a{color:#000;margin:0}'
"""

from __future__ import annotations

import os
from typing import TYPE_CHECKING

from ._dorvane import minify, minify_css, minify_html, minify_js

if TYPE_CHECKING:
    from ._dorvane import _Kind

__all__ = ["minify", "minify_css", "minify_file", "minify_html", "minify_js"]

# The kind of text a file holds, by its extension, as the program reads it.
_KINDS: dict[bytes, _Kind] = {b".html": "html", b".css": "css", b".js": "js"}


def _kind_of(path: bytes) -> _Kind | None:
    # Like the program: the extension runs from the last dot of the whole path, in any letter
    # case, so "theme.min.css" is CSS and neither "notes.css.bak" nor "site.css/page" is.
    dot = path.rfind(b".")
    return _KINDS.get(path[dot:].lower()) if dot >= 0 else None


def minify_file(path: str | bytes | os.PathLike[str] | os.PathLike[bytes]) -> bytes:
    """Return the file at PATH minified, as the bytes ``dorvane PATH DESTINATION`` writes.

    The extension picks the minifier as the program does: ``.html``, ``.css`` or ``.js`` in
    any letter case, taken from the path's last dot. Any other raises ValueError before the
    file is opened; a NUL in the file raises ValueError (the program refuses such a file too);
    a file that cannot be read raises OSError.
    """
    kind = _kind_of(os.fsencode(path))
    if kind is None:
        expected = "expected .html, .css or .js"
        raise ValueError(f"unsupported file type: {os.fsdecode(path)!r} ({expected})")
    with open(path, "rb") as file:
        text = file.read()
    return minify(text, kind)
