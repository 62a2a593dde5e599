/*
 * Finds where comments, raw text and scripts end by stepping over the bytes, keeping nothing
 * between calls. closing_tag_start and script_text_end both recognise tags through names_tag.
 * script_text_end adds a state machine, because a "</script" that closes a script nested in a
 * comment does not end the outer one.
 */
#include "html_content.hpp"

namespace dorvane::reference {

bool names_tag(const char* text, size_t avail, std::string_view name, bool closing) {
    std::string_view prefix = closing ? "</" : "<";
    if (!starts_with(text, avail, prefix)) return false;
    if (!starts_with_ignoring_case(text + prefix.size(), avail - prefix.size(), name)) {
        return false;
    }
    // This byte can lie at text[avail], so it must be readable; a NUL there ends the name.
    return ends_tag_name(text[prefix.size() + name.size()]);
}

size_t comment_end(const char* text, size_t opener, size_t end) {
    size_t k = opener + 4;
    // "<!-->" and "<!--->" are complete comments that the scan below would miss, since it starts
    // behind the opener's dashes.
    if (starts_with(text + k, end - k, ">")) return k + 1;
    if (starts_with(text + k, end - k, "->")) return k + 2;
    for (; k < end; ++k) {
        if (starts_with(text + k, end - k, "-->")) return k + 3;
        if (starts_with(text + k, end - k, "--!>")) return k + 4;
    }
    return npos;
}

size_t closing_tag_start(const char* text, size_t from, size_t end, std::string_view name) {
    for (size_t k = from; k < end; ++k) {
        if (names_tag(text + k, end - k, name, true)) return k;
    }
    return npos;
}

namespace {

// The tokenizer's script data states that matter for where a script ends; the less-than,
// end-tag and escape-start states are folded into looks at the bytes ahead.
enum class ScriptState {
    data,
    escaped,
    escaped_dash,
    escaped_dash_dash,
    double_escaped,
    double_escaped_dash,
    double_escaped_dash_dash,
};

bool is_escaped(ScriptState s) {
    return s == ScriptState::escaped || s == ScriptState::escaped_dash ||
           s == ScriptState::escaped_dash_dash;
}

// The state after the byte C (neither "<" nor a tag) in an escaped or double-escaped state S.
ScriptState after_byte(ScriptState s, char c) {
    bool escaped = is_escaped(s);
    ScriptState plain = escaped ? ScriptState::escaped : ScriptState::double_escaped;
    ScriptState dash = escaped ? ScriptState::escaped_dash : ScriptState::double_escaped_dash;
    ScriptState dash_dash =
        escaped ? ScriptState::escaped_dash_dash : ScriptState::double_escaped_dash_dash;
    // A third dash stays in dash_dash, so "--->" still returns to data.
    if (c == '-') return s == plain ? dash : dash_dash;
    if (c == '>' && s == dash_dash) return ScriptState::data;
    return plain;
}

}  // namespace

// In "<!--<script></script></script>" the tag at 4 enters double_escaped, the one at 12 only goes
// back to escaped, and the result is 21.
size_t script_text_end(const char* text, size_t from, size_t end) {
    ScriptState s = ScriptState::data;
    for (size_t k = from; k < end; ++k) {
        const char* at = text + k;
        size_t avail = end - k;
        if (s == ScriptState::data) {
            if (names_tag(at, avail, "script", true)) return k;
            if (starts_with(at, avail, "<!--")) {
                // The opener's own dashes count, so a ">" right after them returns to data. The
                // skip is 3 because the loop adds the fourth.
                s = ScriptState::escaped_dash_dash;
                k += 3;
            }
        } else if (is_escaped(s)) {
            if (names_tag(at, avail, "script", true)) return k;
            if (names_tag(at, avail, "script", false)) {
                s = ScriptState::double_escaped;
                k += 7;  // the byte that ends the name goes with it
            } else {
                s = text[k] == '<' ? ScriptState::escaped : after_byte(s, text[k]);
            }
        } else if (names_tag(at, avail, "script", true)) {
            s = ScriptState::escaped;
            // Skips the eight bytes of "</script"; the loop's own step takes the byte that ends
            // the name.
            k += 8;
        } else {
            s = text[k] == '<' ? ScriptState::double_escaped : after_byte(s, text[k]);
        }
    }
    return npos;
}

}  // namespace dorvane::reference
