#include <cstring>

#include "minify.h"
#include "text.hpp"

DORVANE_EXPORT size_t minify_html(const char* src, char* dst) {
    return static_cast<size_t>(stpcpy(dst, src) - dst);
}

DORVANE_EXPORT int64_t copy_tag(const char*, char*, int64_t) { return 0; }
