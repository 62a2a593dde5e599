#include "js_lexemes.hpp"

#include <string_view>

namespace dorvane::js {

size_t unicode_space_length(const char* text, size_t k, size_t end) {
    unsigned char lead = byte(text[k]);
    if (lead == 0xC2) return end - k >= 2 && byte(text[k + 1]) == 0xA0 ? 2 : 0;  // U+00A0
    if (end - k < 3) return 0;
    unsigned char second = byte(text[k + 1]), third = byte(text[k + 2]);
    switch (lead) {
        case 0xE1:
            return second == 0x9A && third == 0x80 ? 3 : 0;  // U+1680
        case 0xE2:                                           // U+2000-200A, 202F, 205F
            return (second == 0x80 && ((third >= 0x80 && third <= 0x8A) || third == 0xAF)) ||
                           (second == 0x81 && third == 0x9F)
                       ? 3
                       : 0;
        case 0xE3:
            return second == 0x80 && third == 0x80 ? 3 : 0;  // U+3000
        case 0xEF:
            return second == 0xBB && third == 0xBF ? 3 : 0;  // U+FEFF
        default:
            return 0;
    }
}

namespace {

// The end of a single-line comment: its line terminator, which belongs to the gap.
size_t single_line_comment_end(const char* text, size_t k, size_t end) {
    for (;;) {
        k = find_any<'\n', '\r', '\xE2'>(text, k, end);
        if (k == end || text[k] != '\xE2' || unicode_line_break_length(text, k, end) > 0) return k;
        ++k;
    }
}

// The end of the multi-line comment whose "/*" is at K, or npos; a line terminator inside it
// sets HAS_LINE_BREAK. A long comment's lines each hold a "*" and a line end: the close is found
// as a pair, and line terminators are looked for only up to the first.
size_t multi_line_comment_end(const char* text, size_t k, size_t end, bool& has_line_break) {
    size_t body = k + 2;
    size_t close = find_pair<'*', '/'>(text, body, end);
    if (close == end) return npos;
    for (size_t at = body; !has_line_break; ++at) {
        at = find_any_within<'\n', '\r', '\xE2'>(text, at, close, end);
        if (at == close) break;
        has_line_break = line_break_length(text, at, end) > 0;
    }
    return close + 2;
}

// The length of the comment that starts at K, or 0 when none does; npos for one that never
// closes. "<!--" and a "-->" that opens its line are comments to the line's end in a classic
// script; in a module they are operators.
size_t comment_length(const char* text, size_t k, size_t end, Goal goal, bool at_line_start,
                      bool& has_line_break) {
    const char* at = text + k;
    size_t avail = end - k;
    if (at[0] != '/' && at[0] != '<' && at[0] != '-') return 0;
    if (starts_with(at, avail, "//")) return single_line_comment_end(text, k, end) - k;
    if (starts_with(at, avail, "/*")) {
        size_t close = multi_line_comment_end(text, k, end, has_line_break);
        return close == npos ? npos : close - k;
    }
    if (goal == Goal::module) return 0;
    if (starts_with(at, avail, "<!--") || (at_line_start && starts_with(at, avail, "-->")))
        return single_line_comment_end(text, k, end) - k;
    return 0;
}

// The length of the whitespace character or line terminator at K, or 0.
size_t blank_length(const char* text, size_t k, size_t end, bool& has_line_break) {
    char c = text[k];
    if (c == ' ' || c == '\t' || c == '\v' || c == '\f') return 1;
    if (size_t line_break = line_break_length(text, k, end); line_break > 0) {
        has_line_break = true;
        return line_break;
    }
    return byte(c) >= 0x80 ? unicode_space_length(text, k, end) : 0;
}

}  // namespace

Gap scan_gap(const char* text, size_t k, size_t end, Goal goal, bool at_line_start) {
    Gap gap{k, false};
    while (gap.end < end) {
        // Indentation and line ends first: most gaps are nothing else.
        while (gap.end < end && has_class(text[gap.end], kBlankByte | kLineByte)) {
            gap.has_line_break |= has_class(text[gap.end], kLineByte);
            ++gap.end;
        }
        if (gap.end == end) break;
        size_t length = blank_length(text, gap.end, end, gap.has_line_break);
        if (length == 0) {
            length = comment_length(text, gap.end, end, goal, at_line_start || gap.has_line_break,
                                    gap.has_line_break);
            if (length == npos) return {npos, gap.has_line_break};
            if (length == 0) break;
        }
        gap.end += length;
    }
    return gap;
}

size_t scan_name(const char* text, size_t k, size_t end) {
    return continue_name(text, k + 1, end);
}

size_t continue_name(const char* text, size_t k, size_t end) {
    for (; k < end && is_word_byte(text[k]) && text[k] != '#'; ++k) {
        if (byte(text[k]) < 0x80 && text[k] != '\\') continue;
        if (text[k] == '\\' && k + 2 < end && text[k + 1] == 'u' && text[k + 2] == '{') {
            size_t close = find_any<'}'>(text, k, end);
            if (close == end) return npos;
            k = close;
        } else if (byte(text[k]) >= 0x80 && (unicode_space_length(text, k, end) > 0 ||
                                             unicode_line_break_length(text, k, end) > 0)) {
            break;
        }
    }
    return k;
}

size_t scan_number(const char* text, size_t k, size_t end) {
    // Only a decimal number has an exponent: in 0x1e+1 the "+" adds.
    bool decimal =
        !(text[k] == '0' && k + 1 < end && is_word_byte(text[k + 1]) && !is_digit(text[k + 1]) &&
          text[k + 1] != '_' && text[k + 1] != 'e' && text[k + 1] != 'E' && text[k + 1] != 'n');
    for (++k; k < end; ++k) {
        char c = text[k];
        bool exponent_sign =
            decimal && (c == '+' || c == '-') && (text[k - 1] == 'e' || text[k - 1] == 'E');
        if (!exponent_sign && c != '.' && !(is_word_byte(c) && byte(c) < 0x80 && c != '#')) break;
    }
    return k;
}

size_t scan_string(const char* text, size_t k, size_t end) {
    char quote = text[k];
    for (++k;;) {
        k = quote == '"' ? find_any<'"', '\\', '\n', '\r'>(text, k, end)
                         : find_any<'\'', '\\', '\n', '\r'>(text, k, end);
        if (k == end || text[k] == '\n' || text[k] == '\r') return npos;
        if (text[k] == quote) return k + 1;
        // An escape: the byte after the backslash, or a whole CR LF line continuation.
        k += end - k >= 3 && text[k + 1] == '\r' && text[k + 2] == '\n' ? 3 : 2;
        if (k > end) return npos;
    }
}

TemplateSpan scan_template(const char* text, size_t k, size_t end) {
    for (;;) {
        k = find_any<'`', '\\', '$'>(text, k, end);
        if (k == end) return {npos, false};
        if (text[k] == '`') return {k + 1, false};
        if (text[k] == '$') {
            if (k + 1 < end && text[k + 1] == '{') return {k + 2, true};
            ++k;
        } else {
            k += 2;
            if (k > end) return {npos, false};
        }
    }
}

size_t scan_regex(const char* text, size_t k, size_t end) {
    bool in_class = false;
    for (++k; k < end; ++k) {
        char c = text[k];
        if (line_break_length(text, k, end) > 0) return npos;
        if (c == '\\') {
            if (++k == end || line_break_length(text, k, end) > 0) return npos;
        } else if (c == '[') {
            in_class = true;
        } else if (c == ']') {
            in_class = false;
        } else if (c == '/' && !in_class) {
            for (++k; k < end && is_word_byte(text[k]) && text[k] != '#' && text[k] != '\\';)
                ++k;
            return k;
        }
    }
    return npos;
}

size_t scan_hashbang(const char* text, size_t k, size_t end) {
    return single_line_comment_end(text, k, end);
}

namespace {

// The length of the longest of a punctuator's continuations: "=" after "<" gives "<=". The
// one or two bytes are compared in place: a call to memchr would cost more than the look.
size_t followed(const char* at, size_t avail, size_t length, std::string_view continuation) {
    if (avail <= length) return length;
    for (char c : continuation) {
        if (at[length] == c) return length + 1;
    }
    return length;
}

// The punctuators that repeat their first byte and may then take "=" ("&&=", "**=", "<<="), or
// take "=" at once ("&=", "*=", "<="). ">" also gives ">>>" and ">>>=".
size_t doubled_or_assigning(const char* at, size_t avail) {
    char c = at[0];
    if (avail > 1 && at[1] == c) {
        if (c == '>' && avail > 2 && at[2] == '>') return followed(at, avail, 3, "=");
        return followed(at, avail, 2, "=");
    }
    return followed(at, avail, 1, "=");
}

}  // namespace

size_t scan_punctuator(const char* text, size_t k, size_t end) {
    const char* at = text + k;
    size_t avail = end - k;
    switch (at[0]) {
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case ';':
        case ',':
        case '~':
        case ':':
            return k + 1;
        case '.':
            return k + (starts_with(at, avail, "...") ? 3 : 1);
        case '?':
            // "?." is optional chaining only when no digit follows: "a?.5:b" is a conditional.
            if (avail > 1 && at[1] == '.') return k + (avail > 2 && is_digit(at[2]) ? 1 : 2);
            return k + (avail > 1 && at[1] == '?' ? followed(at, avail, 2, "=") : 1);
        case '=':
            if (avail > 1 && at[1] == '>') return k + 2;
            [[fallthrough]];
        case '!':
            return k + (avail > 1 && at[1] == '=' ? followed(at, avail, 2, "=") : 1);
        case '+':
        case '-':
            return k + followed(at, avail, 1, at[0] == '+' ? "+=" : "-=");
        case '%':
        case '^':
            return k + followed(at, avail, 1, "=");
        case '<':
        case '>':
        case '*':
        case '&':
        case '|':
            return k + doubled_or_assigning(at, avail);
        default:
            return npos;
    }
}

}  // namespace dorvane::js
