// Which minifier a file gets: by the extension of its name, or by a type given on the command
// line.
#pragma once

#include <stddef.h>

// Minifies the first N bytes of SRC, which is NUL-terminated after them, into DST; returns the
// result's length.
using Minifier = size_t (*)(const char* src, char* dst, size_t n);

// The minifier for PATH's extension: from its last dot on, in any letter case, so "notes.css.bak"
// is not CSS and a dot in a folder name counts when the file name has none. Null for any other.
// MINIFY_JS (--minify-js) sends .js through the script token pass, adds .mjs, as modules, and
// passes the inline scripts of .html through it too; without it a .js file is copied, .mjs is no
// type and a page's scripts stay as written.
Minifier minifier_for_path(const char* path, bool minify_js);

// The minifier for a type named without the dot ("css"), in any letter case; null for any other.
Minifier minifier_named(const char* type, bool minify_js);
