// The lexical pieces of a script that the token pass copies or removes: whitespace, line
// terminators, comments, names, numbers, strings, template spans and regular-expression
// literals. Each scanner starts at the first byte of its piece and returns the position just
// after it, or npos when the piece does not end the way the grammar requires (an unterminated
// string, a line break inside a regular expression): the pass then stops deciding and copies.
#pragma once

#include <cstddef>

#include "text.hpp"

namespace dorvane::js {

// Whether the HTML-like comments of the language's web compatibility rules exist: only in
// classic scripts, never in modules.
enum class Goal : unsigned char { script, module };

// The byte classes of the pass, one table lookup each.
enum ByteClass : unsigned char {
    kWordByte = 1,    // part of a name or number (see is_word_byte)
    kBlankByte = 2,   // space, tab, vertical tab, form feed
    kLineByte = 4,    // LF, CR
    kNameByte = 8,    // ASCII letters, digits, '_' and '$': a name goes on without a closer look
    kPlainByte = 16,  // an ASCII byte that starts a token and no gap: neither blank nor "/" nor "<"
};

inline constexpr auto kByteClasses = [] {
    struct Table {
        unsigned char of[256] = {};
    } table;
    for (int c = 0; c < 256; ++c) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '$' || c == '\\' || c == '#' || c >= 0x80;
        table.of[c] = static_cast<unsigned char>(
            (word ? kWordByte : 0) |
            (c == ' ' || c == '\t' || c == '\v' || c == '\f' ? kBlankByte : 0) |
            (c == '\n' || c == '\r' ? kLineByte : 0) |
            (word && c < 0x80 && c != '\\' && c != '#' ? kNameByte : 0) |
            (c > ' ' && c < 0x7f && c != '/' && c != '<' ? kPlainByte : 0));
    }
    return table;
}();

inline constexpr bool has_class(char c, unsigned char classes) {
    return (kByteClasses.of[byte(c)] & classes) != 0;
}

// Bytes that make up names and numbers: ASCII letters, digits, '_', '$', the backslash of a
// \u escape, and every byte of a non-ASCII character (the pass checks the few non-ASCII
// whitespace characters before it calls one a name byte). '#' starts a private name.
inline constexpr bool is_word_byte(char c) {
    return has_class(c, kWordByte);
}

inline constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the non-ASCII line terminator (U+2028, U+2029) at TEXT[K], or 0.
inline size_t unicode_line_break_length(const char* text, size_t k, size_t end) {
    return end - k >= 3 && byte(text[k]) == 0xE2 && byte(text[k + 1]) == 0x80 &&
                   (byte(text[k + 2]) == 0xA8 || byte(text[k + 2]) == 0xA9)
               ? 3
               : 0;
}

// The length of the non-ASCII whitespace character at TEXT[K] (no-break space, byte-order
// mark, the space separators of Unicode category Zs), or 0.
size_t unicode_space_length(const char* text, size_t k, size_t end);

// The length of the line terminator at TEXT[K] (LF, CR, CR LF, U+2028, U+2029), or 0.
inline size_t line_break_length(const char* text, size_t k, size_t end) {
    if (text[k] == '\n') return 1;
    if (text[k] == '\r') return end - k >= 2 && text[k + 1] == '\n' ? 2 : 1;
    return unicode_line_break_length(text, k, end);
}

// What lies between two tokens: whitespace and comments, and whether a line terminator is
// among them (a multi-line comment that spans lines counts as one).
struct Gap {
    size_t end;
    bool has_line_break;
};

// The gap that starts at K. AT_LINE_START says that no token precedes it on its line (the
// start of the text counts), where "-->" opens an HTML-like comment in a classic script.
Gap scan_gap(const char* text, size_t k, size_t end, Goal goal, bool at_line_start);

// A name or keyword (with \u escapes, \u{...} included) or a private name.
size_t scan_name(const char* text, size_t k, size_t end);

// The rest of a name from K, just after its first byte or its last plain ASCII byte.
size_t continue_name(const char* text, size_t k, size_t end);

// A numeric literal. Its bytes are copied as they are, so the scan may take a run of letters,
// digits, dots and exponent signs that the grammar would split: no gap lies inside it.
size_t scan_number(const char* text, size_t k, size_t end);

// A string literal opened by the quote at TEXT[K].
size_t scan_string(const char* text, size_t k, size_t end);

// How a stretch of template text ended: at the closing backquote or at "${".
struct TemplateSpan {
    size_t end;  // after the backquote or the "${"
    bool opens_substitution;
};

// The template text from K (just after a backquote or the "}" that closed a substitution).
TemplateSpan scan_template(const char* text, size_t k, size_t end);

// A regular-expression literal opened by the slash at TEXT[K], its flags included.
size_t scan_regex(const char* text, size_t k, size_t end);

// The hashbang line at the start of a script ("#!" to the line's end, not including it).
size_t scan_hashbang(const char* text, size_t k, size_t end);

// The punctuator at TEXT[K] (never a slash: the pass decides those), longest match first, or
// npos for a byte that starts no token of the language.
size_t scan_punctuator(const char* text, size_t k, size_t end);

}  // namespace dorvane::js
