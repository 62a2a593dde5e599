// Where comments and the text of raw-text elements end, found by walking the bytes the way a
// browser's tokenizer does.
#pragma once

#include <cstddef>
#include <string_view>

#include "text.hpp"

namespace dorvane::reference {

inline constexpr bool is_tag_space(char c) {
    return is_space(c) || c == '\f';
}

inline constexpr bool ends_tag_name(char c) {
    return c == '\0' || c == '/' || c == '>' || is_tag_space(c);
}

// True when the tag at TEXT is "<NAME" or, for CLOSING, "</NAME", NAME in any letter case and
// ended as a tag name ends.
bool names_tag(const char* text, size_t avail, std::string_view name, bool closing);

// Just past the comment whose "<!--" starts at OPENER in TEXT[0, END), or npos.
size_t comment_end(const char* text, size_t opener, size_t end);

// Where the first "</NAME" that ends a tag name at or after FROM starts, or npos.
size_t closing_tag_start(const char* text, size_t from, size_t end, std::string_view name);

// Where the "</script" that ends a script's text from FROM starts, or npos.
size_t script_text_end(const char* text, size_t from, size_t end);

}  // namespace dorvane::reference
