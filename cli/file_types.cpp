/*
 * Maps a file type to a minifier through one constant table: a path is cut to its extension, then
 * takes the same lookup as a type name.
 */
#include "file_types.hpp"

#include <string.h>
#include <strings.h>

#include "minify.h"

namespace {

// The length is dropped because minify_html takes none; the NUL after the text marks its end.
size_t minify_html_text(const char* src, char* dst, size_t) {
    return minify_html(src, dst);
}

size_t minify_html_and_scripts(const char* src, char* dst, size_t) {
    return minify_html_scripts(src, dst);
}

size_t minify_classic_script(const char* src, char* dst, size_t n) {
    return minify_js_tokens(src, dst, n, DORVANE_JS_SCRIPT);
}

size_t minify_module(const char* src, char* dst, size_t n) {
    return minify_js_tokens(src, dst, n, DORVANE_JS_MODULE);
}

struct FileType {
    const char* name;  // the extension without its dot, and the --type value
    Minifier minify;
    Minifier minify_with_scripts;  // under --minify-js
};

// A null entry makes "mjs" without --minify-js look the same to callers as a name not listed.
constexpr FileType file_types[] = {{"html", minify_html_text, minify_html_and_scripts},
                                   {"css", minify_css, minify_css},
                                   {"js", minify_js, minify_classic_script},
                                   {"mjs", nullptr, minify_module}};

}  // namespace

Minifier minifier_named(const char* type, bool minify_js) {
    for (const FileType& file_type : file_types) {
        if (strcasecmp(type, file_type.name) == 0)
            return minify_js ? file_type.minify_with_scripts : file_type.minify;
    }
    return nullptr;
}

// "site.css/notes" looks up "css/notes" and "notes." looks up "": neither is in the table, so both
// give null.
Minifier minifier_for_path(const char* path, bool minify_js) {
    const char* extension = strrchr(path, '.');
    return extension != nullptr ? minifier_named(extension + 1, minify_js) : nullptr;
}
