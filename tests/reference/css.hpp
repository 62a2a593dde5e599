// The stylesheet minifier, shared by minify_css and by the style blocks of minify_html.
#pragma once

#include <cstddef>

namespace dorvane::reference {

// Minifies SRC[0, N) into DST and appends a NUL; returns the bytes written before it.
// SRC[N] must be readable (the text's NUL or the byte after the region): it is consulted, never
// consumed, where a rule needs the byte that follows the region.
size_t minify_stylesheet(const char* src, char* dst, size_t n);

// The length of the zero-unit pattern's match at the start of TEXT[0, AVAIL), or 0: a colon or
// a space, any spaces, "0", any spaces, then "e" or "p" followed by "x", "t" or "m".
size_t match_zero_unit(const char* text, size_t avail);

}  // namespace dorvane::reference
