#include "file_types.hpp"

#include <string.h>
#include <strings.h>

#include "minify.h"

namespace {

size_t minify_html_text(const char* src, char* dst, size_t) {
    return minify_html(src, dst);
}

struct FileType {
    const char* name;  // the extension without its dot, and the --type value
    Minifier minify;
};

constexpr FileType file_types[] = {
    {"html", minify_html_text}, {"css", minify_css}, {"js", minify_js}};

}  // namespace

Minifier minifier_named(const char* type) {
    for (const FileType& file_type : file_types) {
        if (strcasecmp(type, file_type.name) == 0) return file_type.minify;
    }
    return nullptr;
}

Minifier minifier_for_path(const char* path) {
    const char* extension = strrchr(path, '.');
    return extension != nullptr ? minifier_named(extension + 1) : nullptr;
}
