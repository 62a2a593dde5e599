#include <cstring>

#include "minify.h"
#include "text.hpp"

DORVANE_EXPORT size_t minify_css(const char* src, char* dst, size_t n) {
    std::memcpy(dst, src, n);
    dst[n] = '\0';
    return n;
}

DORVANE_EXPORT bool replace_str(const char*, char*, int64_t*, int64_t*, const char*, const char*) {
    return false;
}
