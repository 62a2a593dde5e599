// The text of inline script elements under the script token pass: what a browser runs it as,
// and a rewrite that never moves where the browser ends the script.
#pragma once

#include <cstddef>

namespace dorvane {

// How a browser takes a script element's text: as a classic script, as a module, or as data it
// never runs (a template, JSON, an import map), which must stay as written. A script with a src
// attribute runs the file it names, not its text.
enum class ScriptText { data, classic, module };

// What the LENGTH-byte opening tag TAG of a script element makes of its text.
ScriptText script_text_of(const char* tag, size_t length);

// Writes the N-byte script text TEXT of the given KIND to DST and returns the bytes written:
// through the token pass when it is code and the result keeps the script's end where it was,
// as written otherwise. TEXT[N] starts the "</script" that ends the text; DST must have room for
// N + 9 bytes (the check writes that closing tag's first bytes after the result).
size_t minify_script_text(const char* text, size_t n, ScriptText kind, char* dst);

}  // namespace dorvane
