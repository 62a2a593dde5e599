/*
 * Compares and searches bytes for the passes built on top. Most functions take explicit lengths,
 * while accept_span relies on NUL-terminated strings. CommentSkipper finds closers through its
 * ForwardFinder, which remembers no earlier hit.
 */
#include "text.hpp"

#include <cstring>

namespace dorvane::reference {

bool starts_with(const char* text, size_t avail, std::string_view prefix) {
    return avail >= prefix.size() && std::memcmp(text, prefix.data(), prefix.size()) == 0;
}

// The word must be in lower case, since only the text is lowered.
bool equals_ignoring_case(const char* text, size_t len, std::string_view word) {
    if (len != word.size()) return false;
    for (size_t k = 0; k < len; ++k) {
        if (ascii_lower(text[k]) != word[k]) return false;
    }
    return true;
}

bool starts_with_ignoring_case(const char* text, size_t avail, std::string_view prefix) {
    return avail >= prefix.size() && equals_ignoring_case(text, prefix.size(), prefix);
}

int64_t accept_span(const char* text, const char* open, const char* close) {
    size_t opened = 0;
    for (; open[opened] != '\0'; ++opened) {
        if (text[opened] != open[opened]) return -1;  // also stops at the text's NUL
    }
    if (close[0] == '\0') return -1;
    const char* found = std::strstr(text + opened, close);
    if (found == nullptr) return -1;
    return static_cast<int64_t>(found - text) + static_cast<int64_t>(std::strlen(close));
}

size_t ForwardFinder::next(size_t from) {
    // Testing from first keeps the subtraction from wrapping.
    if (from < end_ && needle_.size() <= end_ - from) {
        const void* hit = memmem(text_ + from, end_ - from, needle_.data(), needle_.size());
        if (hit != nullptr) return static_cast<size_t>(static_cast<const char*>(hit) - text_);
    }
    return npos;
}

size_t CommentSkipper::next_significant(size_t from) {
    size_t k = skip_spaces(text_, from, end_);
    while (starts_with(text_ + k, end_ - k, opener_)) {
        size_t closer = closers_.next(k + opener_.size());
        if (closer == npos) break;  // an unterminated comment is no comment
        k = skip_spaces(text_, closer + closer_length_, end_);
    }
    return k;
}

}  // namespace dorvane::reference
