#include <cstring>

#include "minify.h"
#include "text.hpp"

// Scripts are never altered: a one-pass rewrite without a parser cannot know where a line
// break or a space is significant.
DORVANE_EXPORT size_t minify_js(const char* src, char* dst, size_t /*n*/) {
    return static_cast<size_t>(stpcpy(dst, src) - dst);
}
