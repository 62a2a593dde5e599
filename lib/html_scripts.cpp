#include "html_scripts.hpp"

#include <cstring>
#include <string_view>

#include "html_content.hpp"
#include "html_elements.hpp"
#include "minify.h"
#include "text.hpp"

namespace dorvane {
namespace {

// The JavaScript MIME types a browser runs a classic script for, by the name after "text/" or
// "application/" (a language attribute names one of the first).
constexpr std::string_view kTextScriptTypes[] = {
    "ecmascript",    "javascript",    "javascript1.0", "javascript1.1",
    "javascript1.2", "javascript1.3", "javascript1.4", "javascript1.5",
    "jscript",       "livescript",    "x-ecmascript",  "x-javascript",
};
constexpr std::string_view kApplicationScriptTypes[] = {"ecmascript", "javascript", "x-ecmascript",
                                                        "x-javascript"};

template <size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
    for (std::string_view known : names) {
        if (equals_ignoring_case(name.data(), name.size(), known)) return true;
    }
    return false;
}

// Trimmed of the ASCII whitespace around it.
std::string_view trimmed(std::string_view value) {
    while (!value.empty() && is_tag_space(value.front()))
        value.remove_prefix(1);
    while (!value.empty() && is_tag_space(value.back()))
        value.remove_suffix(1);
    return value;
}

// (remove_prefix rather than substr, which may throw: the library needs no C++ run time.)
bool is_javascript_type(std::string_view type) {
    constexpr std::string_view kText = "text/", kApplication = "application/";
    if (starts_with_ignoring_case(type.data(), type.size(), kText)) {
        type.remove_prefix(kText.size());
        return is_one_of(type, kTextScriptTypes);
    }
    if (!starts_with_ignoring_case(type.data(), type.size(), kApplication)) return false;
    type.remove_prefix(kApplication.size());
    return is_one_of(type, kApplicationScriptTypes);
}

// The attributes that decide how a script's text runs; the first of each name counts.
struct ScriptAttributes {
    bool has_type = false;
    std::string_view type;
    bool has_language = false;
    std::string_view language;
    bool src = false;
    bool for_attribute = false;
    bool event = false;

    void note(std::string_view name, std::string_view value) {
        auto is = [name](std::string_view word) {
            return equals_ignoring_case(name.data(), name.size(), word);
        };
        if (is("type") && !has_type) {
            has_type = true;
            type = value;
        } else if (is("language") && !has_language) {
            has_language = true;
            language = value;
        }
        src |= is("src");
        for_attribute |= is("for");
        event |= is("event");
    }
};

// The kinds of "<" that change how a browser reads script text: comment openers and
// "</script" in any letter case.
struct ScriptMarks {
    size_t comment_openers = 0;
    size_t script_closers = 0;
};

ScriptMarks marks_of(const char* text, size_t n) {
    ScriptMarks marks;
    for (const void* hit = std::memchr(text, '<', n); hit != nullptr;) {
        size_t k = static_cast<size_t>(static_cast<const char*>(hit) - text);
        marks.comment_openers += starts_with(text + k, n - k, "<!--");
        marks.script_closers += starts_with_ignoring_case(text + k, n - k, "</script");
        hit = k + 1 < n ? std::memchr(text + k + 1, '<', n - k - 1) : nullptr;
    }
    return marks;
}

constexpr size_t kCloserPrefix = sizeof("</script") - 1 + 1;  // and the byte that ends the name

// True when OUT (M bytes) may stand for the script text IN (N bytes): it has no more comment
// openers and "</script" than IN, and a browser still ends it at its end. (Counting is not
// enough: a classic script's "<!--" is a comment the pass removes, and with it may go the
// escape that kept a later "</script" in a string from ending the text.)
bool keeps_script_end(const char* in, size_t n, char* out, size_t m) {
    ScriptMarks before = marks_of(in, n), after = marks_of(out, m);
    if (after.comment_openers > before.comment_openers ||
        after.script_closers > before.script_closers) {
        return false;
    }
    std::memcpy(out + m, in + n, kCloserPrefix);
    return script_text_end(out, 0, m + kCloserPrefix) == m;
}

}  // namespace

ScriptText script_text_of(const char* tag, size_t length) {
    ScriptAttributes attributes;
    for_each_attribute(tag, length, [&attributes](std::string_view name, std::string_view value) {
        attributes.note(name, value);
    });
    // A legacy handler (for and event) runs only for window's load event: kept as written.
    if (attributes.src || (attributes.for_attribute && attributes.event)) return ScriptText::data;
    if (attributes.has_type) {
        if (attributes.type.empty()) return ScriptText::classic;
        std::string_view type = trimmed(attributes.type);
        if (is_javascript_type(type)) return ScriptText::classic;
        return equals_ignoring_case(type.data(), type.size(), "module") ? ScriptText::module
                                                                        : ScriptText::data;
    }
    // A language attribute alone names the type "text/" and its value, untrimmed.
    if (!attributes.has_language || attributes.language.empty()) return ScriptText::classic;
    return is_one_of(attributes.language, kTextScriptTypes) ? ScriptText::classic
                                                            : ScriptText::data;
}

size_t minify_script_text(const char* text, size_t n, ScriptText kind, char* dst) {
    if (kind != ScriptText::data) {
        int goal = kind == ScriptText::module ? DORVANE_JS_MODULE : DORVANE_JS_SCRIPT;
        size_t m = minify_js_tokens(text, dst, n, goal);
        if (keeps_script_end(text, n, dst, m)) return m;
    }
    std::memcpy(dst, text, n);
    return n;
}

}  // namespace dorvane
