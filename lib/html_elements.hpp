// What the markup minifier knows of HTML elements: which ones are not inline, which stand at
// boundaries where whitespace never renders, and which render a box of their own.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "html_content.hpp"

namespace dorvane {

enum ElementTrait : unsigned {
    kNotInline = 1u << 0,    // displayed as a block (or not at all) by default
    kBoundary = 1u << 1,     // whitespace on either side of its tags never renders
    kBox = 1u << 2,          // renders content by itself, like a word of text
    kVoid = 1u << 3,         // has no content and no closing tag
    kHeadContent = 1u << 4,  // may stand in the head: its start tag does not begin the body
    kMetadata = 1u << 5,     // renders nothing: a boundary in the head, in the body no more than
                             // a point in the text (whitespace around it is text whitespace)
    kOutermost = 1u << 6,    // html and body: what follows their end tags still joins the body
};

enum class TagKind { not_a_tag, opening, closing, doctype, other };

// (The kind and the traits lie in different words: the compiler folds a test of both into one
// load, which stalls when they were just stored apart.)
struct TagInfo {
    TagKind kind = TagKind::not_a_tag;
    const char* name = nullptr;  // the element's name as written, in the tag itself
    size_t name_length = 0;
    unsigned traits = 0;  // ElementTrait bits; unknown and custom elements are inline
};

// True when A and B name the same element (names compare without regard to letter case).
bool same_element(const TagInfo& a, const TagInfo& b);

// Classifies the tag that starts with "<" at TEXT, reading no more than AVAIL bytes.
TagInfo classify_tag(const char* text, size_t avail);

// The traits of the element named by the LENGTH bytes at NAME, in any letter case; sixteen bytes
// from NAME on are readable.
unsigned element_traits_in_any_case(const char* name, size_t length);

inline bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// classify_tag for a tag whose name (if it has one) ends at TEXT[NAME_END], as found already,
// and whose text goes on for sixteen bytes past the name's start at least. (Inline: each
// ordinary tag is classified here.)
inline TagInfo classify_tag(const char* text, size_t avail, size_t name_end) {
    bool closing = text[1] == '/';
    size_t k = closing ? 2 : 1;
    if (text[0] != '<' || !is_ascii_letter(text[k])) return classify_tag(text, avail);
    size_t length = name_end - k;
    return {closing ? TagKind::closing : TagKind::opening, text + k, length,
            element_traits_in_any_case(text + k, length)};
}

// The traits of the element named NAME (lower case), 0 for an inline or unknown element.
unsigned element_traits(const char* name, size_t length);

// What an element's own attributes say of how it renders.
struct OwnStyle {
    // A style that makes whitespace significant (white-space: pre, pre-wrap, pre-line or
    // break-spaces; white-space-collapse: preserve...) or xml:space="preserve".
    bool preserves_whitespace = false;
    // A style whose display makes the element inline-level (inline, inline-block, contents...).
    bool inline_level = false;
};

// The own style of the LENGTH-byte opening tag TAG. READABLE (at least LENGTH) bytes from TAG
// on may be read ahead.
OwnStyle own_style(const char* tag, size_t length, size_t readable);
// The same, read from the attributes whatever a first look at the tag's bytes would say.
OwnStyle read_own_style(const char* tag, size_t length);

// True when TAG, met inside svg or math, ends the foreign content and is parsed as HTML: a
// start tag that breaks out of it (b, div, p, span...), the end tags of p and br, and the HTML
// integration points foreignObject and desc. (font breaks out only with some attributes; it is
// taken to break out always.)
bool leaves_foreign_content(const TagInfo& tag);

// True when whitespace between the tag BEFORE and the tag AFTER can never render: leading
// whitespace of a block, trailing whitespace of a block, or whitespace beside a boundary tag.
// (Inline: each run of whitespace between two tags asks it.)
inline bool whitespace_between_is_invisible(const TagInfo& before, const TagInfo& after) {
    bool opens_block = before.kind == TagKind::opening && (before.traits & kNotInline) != 0;
    bool closes_block = after.kind == TagKind::closing && (after.traits & kNotInline) != 0;
    bool at_boundary = ((before.traits | after.traits) & kBoundary) != 0;
    return opens_block || closes_block || at_boundary;
}

// Calls VISIT(name, value) for each attribute of the LENGTH-byte opening tag TAG, in the order
// written; an attribute without a value has an empty one. Values are as written: character
// references are not decoded.
template <typename Visit>
void for_each_attribute(const char* tag, size_t length, Visit visit) {
    auto ends_name = [](char c) { return c == '=' || c == '>' || c == '/' || is_tag_space(c); };
    auto skip_spaces = [tag, length](size_t k) {
        while (k < length && is_tag_space(tag[k]))
            ++k;
        return k;
    };
    size_t k = 1;
    while (k < length && !ends_tag_name(tag[k]))
        ++k;  // the tag's own name
    while (k < length) {
        while (k < length && (is_tag_space(tag[k]) || tag[k] == '/'))
            ++k;
        size_t name_start = k;
        while (k < length && !ends_name(tag[k]))
            ++k;
        std::string_view name(tag + name_start, k - name_start);
        if (name.empty()) break;  // the closing ">"
        k = skip_spaces(k);
        if (k >= length || tag[k] != '=') {
            visit(name, std::string_view(tag + k, 0));  // empty, and never null
            continue;
        }
        k = skip_spaces(k + 1);
        size_t value_start = k;
        size_t value_end = k;
        if (k < length && is_quote(tag[k])) {
            const void* close = std::memchr(tag + k + 1, tag[k], length - k - 1);
            value_start = k + 1;
            value_end = close == nullptr
                            ? length
                            : static_cast<size_t>(static_cast<const char*>(close) - tag);
            k = value_end + 1;
        } else {
            while (value_end < length && !is_tag_space(tag[value_end]) && tag[value_end] != '>') {
                ++value_end;
            }
            k = value_end;
        }
        visit(name, std::string_view(tag + value_start, value_end - value_start));
    }
}

}  // namespace dorvane
