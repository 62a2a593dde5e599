// Where comments and the text of raw-text elements end, as a browser's tokenizer finds them:
// the markup minifier must cut a document where the browser does, or it edits text as markup.
#pragma once

#include <cstddef>
#include <string_view>

#include "text.hpp"

namespace dorvane {

// The whitespace that separates a tag's name and attributes: the text's whitespace and the form
// feed. (In text a form feed is no collapsible whitespace, so it stays a text byte there.)
inline constexpr bool is_tag_space(char c) {
    return is_space(c) || c == '\f';
}

// True when C cannot continue a tag name: tag whitespace, "/", ">" or the text's NUL.
inline constexpr bool ends_tag_name(char c) {
    return c == '\0' || c == '/' || c == '>' || is_tag_space(c);
}

// True when the tag at TEXT (AVAIL bytes readable, then a NUL) is "<NAME" or, for CLOSING,
// "</NAME", with NAME (lower case) in any letter case and ended as a tag name ends. (Inline:
// every tag is asked whether it opens a special element, and most differ at once.)
inline bool names_tag(const char* text, size_t avail, std::string_view name, bool closing) {
    size_t prefix = closing ? 2 : 1;
    if (avail < prefix + name.size() || text[0] != '<' || (closing && text[1] != '/')) {
        return false;
    }
    // The byte after the name is readable: it is the text's NUL when nothing follows.
    return equals_ignoring_case(text + prefix, name.size(), name) &&
           ends_tag_name(text[prefix + name.size()]);
}

// Finds where comments end: "-->", "--!>", or at once for the empty "<!-->" and "<!--->".
class CommentEnds {
  public:
    CommentEnds(const char* text, size_t end)
        : text_(text), end_(end), closers_(text, end, "-->"), bang_closers_(text, end, "--!>") {}

    // Just past the comment whose "<!--" starts at OPENER, or npos when it never ends (then it
    // runs to the end of the text in a browser, and the minifier keeps it as text). The text
    // after a comment's "-->" is never searched for "--!>": most texts hold none.
    size_t end_of(size_t opener);

  private:
    const char* text_;
    size_t end_;
    ForwardFinder closers_;
    ForwardFinder bang_closers_;
};

// Finds the next "</NAME" that ends a tag name (NAME in any case), for queries that only move
// forward: the end of the text of a raw-text element such as textarea or style.
class ClosingTagFinder {
  public:
    ClosingTagFinder(const char* text, size_t end, std::string_view name)
        : text_(text), end_(end), name_(name) {}

    // Where the first such closing tag at or after FROM starts, or npos.
    size_t next(size_t from);

  private:
    const char* text_;
    size_t end_;
    std::string_view name_;
    ForwardAnswer answer_;
};

// Where the "</script" that ends a script's text starts, for the text from FROM: the first one
// outside the double-escaped state that a nested "<script" opens after "<!--" (until its own
// "</script" or a "-->"). npos when the script never ends.
size_t script_text_end(const char* text, size_t from, size_t end);

}  // namespace dorvane
