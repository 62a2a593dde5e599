// What the markup minifier knows of HTML elements: which ones are not inline, which stand at
// boundaries where whitespace never renders, and which render a box of their own.
#pragma once

#include <cstddef>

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

struct TagInfo {
    TagKind kind = TagKind::not_a_tag;
    unsigned traits = 0;         // ElementTrait bits; unknown and custom elements are inline
    const char* name = nullptr;  // the element's name as written, in the tag itself
    size_t name_length = 0;
};

// True when A and B name the same element (names compare without regard to letter case).
bool same_element(TagInfo a, TagInfo b);

// Classifies the tag that starts with "<" at TEXT, reading no more than AVAIL bytes.
TagInfo classify_tag(const char* text, size_t avail);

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

// True when TAG, met inside svg or math, ends the foreign content and is parsed as HTML: a
// start tag that breaks out of it (b, div, p, span...), the end tags of p and br, and the HTML
// integration points foreignObject and desc. (font breaks out only with some attributes; it is
// taken to break out always.)
bool leaves_foreign_content(TagInfo tag);

// True when whitespace between the tag BEFORE and the tag AFTER can never render: leading
// whitespace of a block, trailing whitespace of a block, or whitespace beside a boundary tag.
bool whitespace_between_is_invisible(TagInfo before, TagInfo after);

}  // namespace dorvane
