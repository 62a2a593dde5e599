// The straightforward algorithm the library's minifiers must agree with, byte for byte: the same
// rules, with every closing delimiter found by a fresh search (quadratic on some inputs, which
// is why the library does not work this way). The primitives every pass shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace dorvane::reference {

inline constexpr size_t npos = static_cast<size_t>(-1);

inline constexpr bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

inline constexpr bool is_quote(char c) {
    return c == '"' || c == '\'';
}

// The first position from K on (before END) that is not whitespace.
inline size_t skip_spaces(const char* text, size_t k, size_t end) {
    while (k < end && is_space(text[k]))
        ++k;
    return k;
}

inline constexpr unsigned char byte(char c) {
    return static_cast<unsigned char>(c);
}

inline constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Letters, digits, '-', '_' and every byte from 0x80 up: the bytes a CSS name is made of.
inline constexpr bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || byte(c) >= 0x80;
}

// True when TEXT[0, AVAIL) starts with PREFIX. (std::string_view::starts_with may throw, and
// the library must not need the C++ run time that throwing needs.)
bool starts_with(const char* text, size_t avail, std::string_view prefix);

// True when the LEN bytes at TEXT equal WORD, ignoring ASCII letter case in TEXT.
bool equals_ignoring_case(const char* text, size_t len, std::string_view word);

// True when TEXT[0, AVAIL) starts with PREFIX, ignoring ASCII letter case in TEXT.
bool starts_with_ignoring_case(const char* text, size_t avail, std::string_view prefix);

// The length of the span that opens with OPEN at TEXT and ends with the first CLOSE after
// it, or -1.
int64_t accept_span(const char* text, const char* open, const char* close);

// Finds the next occurrence of a fixed needle in TEXT[0, END) by a fresh search every time.
class ForwardFinder {
  public:
    ForwardFinder(const char* text, size_t end, std::string_view needle)
        : text_(text), end_(end), needle_(needle) {}

    // The position of the first occurrence at or after FROM, or npos.
    size_t next(size_t from);

  private:
    const char* text_;
    size_t end_;
    std::string_view needle_;
};

// Finds the first position at or after a given one that is neither whitespace nor inside a
// complete comment (OPENER ... CLOSER) of TEXT[0, END), searching afresh every time.
class CommentSkipper {
  public:
    CommentSkipper(const char* text, size_t end, std::string_view opener, std::string_view closer)
        : text_(text),
          end_(end),
          opener_(opener),
          closer_length_(closer.size()),
          closers_(text, end, closer) {}

    size_t next_significant(size_t from);

  private:
    const char* text_;
    size_t end_;
    std::string_view opener_;
    size_t closer_length_;
    ForwardFinder closers_;
};

}  // namespace dorvane::reference
