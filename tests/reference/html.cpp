/*
 * Rewrites an HTML text in one forward pass, dropping comments and whitespace that does not show,
 * and copying text and preformatted content unchanged. The run loop tries comment, special
 * element, ordinary tag, whitespace and text at each position; each handler advances the input and
 * output positions itself. Tags are classified and their traits adjusted for context before they
 * are written, and the whitespace rule then judges a run by the tags on both sides and by what the
 * output already holds. No step writes more bytes than it consumes, so a destination of the source
 * length plus one for the NUL is enough.
 */
#include "html.hpp"

#include <cstring>
#include <string_view>

#include "css.hpp"
#include "html_content.hpp"
#include "html_elements.hpp"
#include "text.hpp"

namespace dorvane::reference {
namespace {

// Where a tag stands between its attributes: after "=" the next byte starts a value, and a
// quote there opens a quoted value that runs to the same quote.
class AttributeState {
  public:
    bool opens_quoted_value(char c) const { return expect_value_ && is_quote(c); }
    bool in_unquoted_value() const { return in_unquoted_value_; }
    // Leaves expect_value_ set: in a = "x" the quote after the space must still open a value.
    void after_space() { in_unquoted_value_ = false; }
    void after_quoted_value() { expect_value_ = false; }
    // Expects bytes that are neither whitespace nor an opening quote; a form feed still ends an
    // unquoted value. An "=" inside an unquoted value is data, so in a=b="c the quote opens
    // nothing.
    void after_byte(char c) {
        if (c == '\f') {
            after_space();
        } else if (expect_value_) {
            expect_value_ = false;
            in_unquoted_value_ = true;
        } else if (c == '=' && !in_unquoted_value_) {
            expect_value_ = true;
        }
    }

  private:
    bool expect_value_ = false;
    bool in_unquoted_value_ = false;
};

// How the end of an element's text is found: at the first closing tag of its name, by the script
// rules, at the closing tag that balances nested openings, or not at all, in which case it runs to
// the end of the document.
enum class TextEnd { closing_tag, script, matching_tag, none };

struct SpecialElement {
    std::string_view name;
    TextEnd text_end;
};

// Elements whose content is copied byte for byte, opening tag through closing tag, and style,
// whose text is rewritten as a stylesheet.
constexpr SpecialElement kSpecialElements[] = {
    {"pre", TextEnd::matching_tag},    {"textarea", TextEnd::closing_tag},
    {"script", TextEnd::script},       {"listing", TextEnd::matching_tag},
    {"xmp", TextEnd::closing_tag},     {"plaintext", TextEnd::none},
    {"title", TextEnd::closing_tag},   {"iframe", TextEnd::closing_tag},
    {"noembed", TextEnd::closing_tag}, {"noframes", TextEnd::closing_tag},
    {"style", TextEnd::closing_tag},
};
constexpr size_t kSpecialKinds = std::size(kSpecialElements);

// Any other byte after "<", as in "a < b", leaves the "<" as text. At the end of the source this
// sees the NUL and answers false.
bool opens_markup(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}

bool ends_document(TagInfo tag) {
    return tag.kind == TagKind::closing && (tag.traits & kOutermost) != 0;
}

// An element followed to the closing tag that matches it.
struct OpenElement {
    TagInfo tag;
    // Zero means nothing is being followed. follow() must not be called then, since a closing tag
    // would wrap the count.
    size_t depth = 0;

    // Must be asked before follow() sees the same tag, because follow() takes the depth from 1 to
    // 0.
    bool ends_at(TagInfo t) const {
        return depth == 1 && t.kind == TagKind::closing && same_element(t, tag);
    }
    void follow(TagInfo t) {
        if (!same_element(t, tag)) return;
        if (t.kind == TagKind::opening) ++depth;
        if (t.kind == TagKind::closing) --depth;
    }
};

// Both positions stay npos when the element is never closed, including when its closing tag lacks
// a ">".
struct ElementSpan {
    size_t text_end = npos;
    size_t end = npos;
};

class DocumentPass {
  public:
    DocumentPass(const char* src, char* dst) : src_(src), dst_(dst), length_(std::strlen(src)) {}
    size_t run();

  private:
    bool skip_comment();
    bool copy_special_element();
    bool copy_ordinary_tag();
    void copy_whitespace_run();
    void copy_text();

    size_t special_kind_at(size_t k) const;
    ElementSpan element_span(size_t kind, size_t from);
    size_t matching_closing_tag(size_t kind, size_t from);
    size_t markup_end(size_t k);
    size_t tag_end(size_t start);
    size_t next_significant(size_t from) const;
    bool squeezed_between_tags(size_t run_end, TagInfo* next_tag);
    bool only_document_end_follows(size_t from);
    OwnStyle style_of(TagInfo tag, size_t at, size_t length) const;
    unsigned rendered_traits(TagInfo tag, OwnStyle style) const;
    void note_tag_written(TagInfo tag);
    void note_own_style(TagInfo tag, OwnStyle style);
    void note_foreign_content(TagInfo tag, size_t length);
    void note_box_content();
    void put_space(bool segment_break);

    const char* src_;
    char* dst_;
    size_t length_;
    size_t i_ = 0;
    size_t o_ = 0;

    // True when a further space before text would add nothing. It starts true, which drops leading
    // whitespace, and it can be true with no space in the output, after a run dropped as
    // invisible.
    bool last_text_is_space_ = true;
    // True only while the output holds a collapsed space with no content after it; space_at_ is
    // meaningful only then.
    bool space_written_ = false;
    size_t space_at_ = 0;

    TagInfo last_tag_;
    // Equals o_ exactly while nothing has been written since the last tag. Skipped comments write
    // nothing, so they do not break the adjacency.
    size_t last_tag_out_end_ = npos;

    // Holds until the first text, or the first opening tag without kHeadContent; metadata after
    // that point is treated as hidden.
    bool in_head_ = true;
    OpenElement preserving_;
    OpenElement made_inline_;
    // Only one inline-styled element is followed. Once another opens inside it, this stays set for
    // the rest of the pass and every closing tag counts as made inline, which keeps more
    // whitespace rather than less.
    bool many_made_inline_ = false;
    OpenElement svg_;
};

size_t DocumentPass::run() {
    while (i_ < length_) {
        char c = src_[i_];
        if (c == '<') {
            // Special elements must come before ordinary tags, which would accept the opening tag
            // alone and leave the content to be collapsed.
            if (opens_markup(src_[i_ + 1]) &&
                (skip_comment() || copy_special_element() || copy_ordinary_tag())) {
                continue;
            }
            // Reached also for a tag that never ends; copy_text takes the "<" unconditionally, so
            // the loop advances.
            copy_text();
        } else if (is_space(c)) {
            copy_whitespace_run();
        } else {
            copy_text();
        }
    }
    dst_[o_] = '\0';
    return o_;
}

bool DocumentPass::skip_comment() {
    // Leaves all whitespace state untouched, so runs on both sides of a comment collapse as one.
    if (!starts_with(src_ + i_, length_ - i_, "<!--")) return false;
    size_t end = comment_end(src_, i_, length_);
    if (end == npos) return false;
    i_ = end;
    return true;
}

size_t DocumentPass::special_kind_at(size_t k) const {
    for (size_t kind = 0; kind < kSpecialKinds; ++kind) {
        if (names_tag(src_ + k, length_ - k, kSpecialElements[kind].name, false)) return kind;
    }
    return npos;
}

bool DocumentPass::copy_special_element() {
    size_t kind = special_kind_at(i_);
    if (kind == npos) return false;
    size_t opening_end = tag_end(i_);
    if (opening_end == npos) return false;
    ElementSpan span = element_span(kind, opening_end + 1);
    std::string_view name = kSpecialElements[kind].name;
    unsigned traits = element_traits(name.data(), name.size());
    // Content that does not belong in the head ends the head, and also ends any svg being
    // followed.
    if ((traits & kHeadContent) == 0) {
        in_head_ = false;
        svg_ = {};
    }
    // An unclosed style element falls to the other branch and is copied unchanged to the end of
    // the document. This branch does not call note_box_content, so a space written before the
    // style element still absorbs one after it.
    if (name == "style" && span.end != npos) {
        o_ += normalise_tag(src_ + i_, opening_end + 1 - i_, dst_ + o_);
        size_t body = opening_end + 1;
        // The NUL the stylesheet pass appends is overwritten by the closing tag written next.
        o_ += minify_stylesheet(src_ + body, dst_ + o_, span.text_end - body);
        o_ += normalise_tag(src_ + span.text_end, span.end - span.text_end, dst_ + o_);
        i_ = span.end;
    } else {
        size_t end = span.end == npos ? length_ : span.end;
        std::memcpy(dst_ + o_, src_ + i_, end - i_);
        o_ += end - i_;
        i_ = end;
        note_box_content();
    }
    // For the next whitespace run, the whole element looks like a closing tag that was just
    // written.
    TagInfo closing{TagKind::closing, traits, name.data(), name.size()};
    last_tag_ = {TagKind::closing, rendered_traits(closing, {}), name.data(), name.size()};
    last_tag_out_end_ = o_;
    return true;
}

// FROM is the byte after the opening tag's ">".
ElementSpan DocumentPass::element_span(size_t kind, size_t from) {
    size_t text_end = npos;
    switch (kSpecialElements[kind].text_end) {
        case TextEnd::closing_tag:
            text_end = closing_tag_start(src_, from, length_, kSpecialElements[kind].name);
            break;
        case TextEnd::script:
            text_end = script_text_end(src_, from, length_);
            break;
        case TextEnd::matching_tag:
            text_end = matching_closing_tag(kind, from);
            break;
        case TextEnd::none:
            break;
    }
    size_t closing_end = text_end == npos ? npos : tag_end(text_end);
    if (closing_end == npos) return {};
    return {text_end, closing_end + 1};
}

size_t DocumentPass::matching_closing_tag(size_t kind, size_t from) {
    std::string_view name = kSpecialElements[kind].name;
    size_t depth = 1;
    for (size_t k = from; k < length_;) {
        if (src_[k] != '<') {
            ++k;
            continue;
        }
        // With one pre nested in another, depth goes 1, 2 at the inner opening, 1 at the first
        // closing tag and 0 at the second, which is returned. A closing tag that does not reach 0
        // falls through and the scan goes on.
        if (names_tag(src_ + k, length_ - k, name, true) && --depth == 0) return k;
        if (names_tag(src_ + k, length_ - k, name, false)) ++depth;
        k = markup_end(k);
    }
    return npos;
}

// Lets the matching scan jump over comments and raw-text elements, so that a closing tag spelled
// inside them is not counted. The result is past K, which keeps that scan moving.
size_t DocumentPass::markup_end(size_t k) {
    char next = src_[k + 1];
    if (starts_with(src_ + k, length_ - k, "<!--")) {
        size_t end = comment_end(src_, k, length_);
        return end == npos ? length_ : end;
    }
    // Declarations and closing tags without a name run to the first ">"; quotes do not protect one
    // here.
    if (next == '!' || next == '?' || (next == '/' && !opens_markup(src_[k + 2]))) {
        size_t close = k;
        while (close < length_ && src_[close] != '>')
            ++close;
        return close < length_ ? close + 1 : length_;
    }
    size_t inner = special_kind_at(k);
    // Ordinary tags and elements that nest are stepped into, not over, so the caller can count the
    // nested ones.
    if (inner == npos || kSpecialElements[inner].text_end == TextEnd::matching_tag) return k + 1;
    size_t end = tag_end(k);
    // Unfinished raw text swallows the rest of the document, so no matching tag is found after it.
    if (end == npos) return length_;
    ElementSpan span = element_span(inner, end + 1);
    return span.end == npos ? length_ : span.end;
}

bool DocumentPass::copy_ordinary_tag() {
    size_t end = tag_end(i_);
    if (end == npos) return false;
    size_t length = end + 1 - i_;
    TagInfo tag = classify_tag(src_ + i_, length);
    OwnStyle style = style_of(tag, i_, length);
    // The order matters: the traits of a closing tag depend on made_inline_ before note_own_style
    // counts that tag, and note_tag_written needs both the updated svg_ and the output position
    // after the tag.
    tag.traits = rendered_traits(tag, style);
    note_own_style(tag, style);
    note_foreign_content(tag, length);
    o_ += normalise_tag(src_ + i_, length, dst_ + o_);
    note_tag_written(tag);
    i_ = end + 1;
    return true;
}

// A void metadata element renders nothing whatever its style says.
OwnStyle DocumentPass::style_of(TagInfo tag, size_t at, size_t length) const {
    bool metadata_void = (tag.traits & kMetadata) != 0 && (tag.traits & kVoid) != 0;
    if (tag.kind != TagKind::opening || metadata_void) return {};
    return own_style(src_ + at, length);
}

// Serves the tag being written and the one looked ahead to, so it only reads the state. Hidden
// metadata and inline-styled elements lose the traits that make whitespace beside them removable;
// an opening tag made inline also counts as a box.
unsigned DocumentPass::rendered_traits(TagInfo tag, OwnStyle style) const {
    bool hidden_metadata = (tag.traits & kMetadata) != 0 && !in_head_;
    bool made_inline = false;
    if (tag.kind == TagKind::opening) made_inline = style.inline_level;
    if (tag.kind == TagKind::closing) made_inline = many_made_inline_ || made_inline_.ends_at(tag);
    unsigned traits = tag.traits;
    if (hidden_metadata || made_inline) traits &= ~(kNotInline | kBoundary);
    if (made_inline && tag.kind == TagKind::opening) traits |= kBox;
    return traits;
}

void DocumentPass::note_own_style(TagInfo tag, OwnStyle style) {
    // A void element has no closing tag, so following it would never end.
    bool opens = tag.kind == TagKind::opening && (tag.traits & kVoid) == 0;
    // While one element preserves whitespace, styles inside it are not consulted; only tags of the
    // same element move the depth.
    if (preserving_.depth > 0) {
        preserving_.follow(tag);
    } else if (opens && style.preserves_whitespace) {
        preserving_ = {tag, 1};
    }
    if (made_inline_.depth > 0) {
        if (opens && style.inline_level) many_made_inline_ = true;
        made_inline_.follow(tag);
    } else if (opens && style.inline_level) {
        made_inline_ = {tag, 1};
    }
}

void DocumentPass::note_foreign_content(TagInfo tag, size_t length) {
    // The byte before ">" decides. A self-closed element has no closing tag to wait for, so it
    // neither starts nor deepens the count.
    bool self_closing = length >= 2 && src_[i_ + length - 2] == '/';
    if (svg_.depth == 0) {
        bool svg =
            tag.kind == TagKind::opening && equals_ignoring_case(tag.name, tag.name_length, "svg");
        if (svg && !self_closing) svg_ = {tag, 1};
    } else if (leaves_foreign_content(tag)) {
        svg_ = {};
    } else if (!self_closing) {
        svg_.follow(tag);
    }
}

// Returns the index of the closing ">", or npos. It starts from the first ">" and moves on only
// when a quoted value spans it: with title="x>y" the closing quote lies past the first ">", so the
// search resumes after that quote.
size_t DocumentPass::tag_end(size_t start) {
    size_t end = ForwardFinder(src_, length_, ">").next(start + 1);
    AttributeState attributes;
    for (size_t k = start + 1; end != npos && k < end; ++k) {
        char c = src_[k];
        if (is_space(c)) {
            attributes.after_space();
        } else if (attributes.opens_quoted_value(c)) {
            size_t close = ForwardFinder(src_, length_, std::string_view(&src_[k], 1)).next(k + 1);
            // A quote that never closes, or has no ">" after it, protects nothing: the ">" found
            // so far stands.
            if (close == npos) break;
            if (close > end) {
                size_t later = ForwardFinder(src_, length_, ">").next(close + 1);
                if (later == npos) break;
                end = later;
            }
            k = close;
            attributes.after_quoted_value();
        } else {
            attributes.after_byte(c);
        }
    }
    return end;
}

void DocumentPass::note_tag_written(TagInfo tag) {
    last_tag_ = tag;
    last_tag_out_end_ = o_;
    if (tag.kind == TagKind::opening && (tag.traits & kHeadContent) == 0) in_head_ = false;
    // Content means that a space written earlier no longer covers the next run. Closing tags count
    // unless outermost; opening tags count if they have a box or start an inline element outside
    // svg. Other tags leave the state alone, so a space before them still absorbs one after them.
    bool content = false;
    if (tag.kind == TagKind::closing) content = (tag.traits & kOutermost) == 0;
    if (tag.kind == TagKind::opening) {
        bool inline_start = (tag.traits & (kNotInline | kVoid)) == 0 && svg_.depth == 0;
        content = (tag.traits & kBox) != 0 || inline_start;
    }
    if (content) note_box_content();
}

void DocumentPass::note_box_content() {
    last_text_is_space_ = false;
    space_written_ = false;
}

void DocumentPass::copy_text() {
    size_t end = i_ + 1;
    while (end < length_ && src_[end] != '<' && !is_space(src_[end]))
        ++end;
    std::memcpy(dst_ + o_, src_ + i_, end - i_);
    o_ += end - i_;
    i_ = end;
    last_text_is_space_ = false;
    space_written_ = false;
    // Even a stray "<" copied as text ends the head.
    in_head_ = false;
}

void DocumentPass::copy_whitespace_run() {
    size_t run_end = skip_spaces(src_, i_, length_);
    if (preserving_.depth > 0) {
        std::memcpy(dst_ + o_, src_ + i_, run_end - i_);
        o_ += run_end - i_;
        i_ = run_end;
        // Otherwise a later run with a line break could overwrite a space written before the
        // preserved bytes.
        space_written_ = false;
        last_text_is_space_ = true;
        return;
    }
    bool segment_break = false;
    for (size_t k = i_; k < run_end; ++k)
        segment_break |= src_[k] == '\n' || src_[k] == '\r';
    bool after_tag = o_ == last_tag_out_end_;
    TagInfo next_tag;
    bool squeezed = squeezed_between_tags(run_end, &next_tag);
    bool invisible = squeezed && whitespace_between_is_invisible(last_tag_, next_tag);
    // Whitespace around a closing outermost tag can be dropped only if nothing but such tags,
    // comments and whitespace follow, since a browser puts later content back into the body. A
    // newline after the last closing tag is therefore dropped, though no tag follows it.
    if (after_tag && (ends_document(last_tag_) || (squeezed && ends_document(next_tag)))) {
        invisible = only_document_end_follows(run_end);
    }
    // Between two tags only a space really in the output counts, because last_text_is_space_ may
    // come from a run that wrote nothing.
    bool written = squeezed ? space_written_ : last_text_is_space_;
    if (invisible) {
        // Nothing is written, but whitespace before the next text is now redundant too, unless
        // content comes between.
        last_text_is_space_ = true;
    } else if (!written) {
        put_space(segment_break);
    } else if (space_written_ && segment_break) {
        // Runs that collapse together keep a line break if one of them had it: "a ", a comment,
        // then "\nb" first writes "a " and then turns that space into a newline, giving "a\nb".
        dst_[space_at_] = '\n';
    }
    i_ = run_end;
}

void DocumentPass::put_space(bool segment_break) {
    space_at_ = o_;
    dst_[o_++] = segment_break ? '\n' : ' ';
    space_written_ = true;
    last_text_is_space_ = true;
}

// NEXT_TAG is filled only when the result is true. The NUL at the end of the source is not "<", so
// a trailing run is never squeezed.
bool DocumentPass::squeezed_between_tags(size_t run_end, TagInfo* next_tag) {
    if (o_ != last_tag_out_end_) return false;
    size_t next = next_significant(run_end);
    if (src_[next] != '<') return false;
    TagInfo tag = classify_tag(src_ + next, length_ - next);
    OwnStyle style;
    if (tag.kind == TagKind::opening) {
        size_t end = tag_end(next);
        // The coming tag's own style can make it inline, so it is read before the tag is reached;
        // an unfinished tag keeps the default style.
        if (end != npos) style = style_of(tag, next, end + 1 - next);
    }
    *next_tag = tag;
    next_tag->traits = rendered_traits(tag, style);
    return true;
}

size_t DocumentPass::next_significant(size_t from) const {
    size_t k = skip_spaces(src_, from, length_);
    while (starts_with(src_ + k, length_ - k, "<!--")) {
        size_t end = comment_end(src_, k, length_);
        // An unterminated comment is not skipped, just as the main loop does not skip it, so it is
        // what follows the run.
        if (end == npos) break;
        k = skip_spaces(src_, end, length_);
    }
    return k;
}

// A body or html closing tag without its ">" stops the walk before the end, so the answer is then
// false.
bool DocumentPass::only_document_end_follows(size_t from) {
    size_t k = next_significant(from);
    while (k < length_ && (names_tag(src_ + k, length_ - k, "body", true) ||
                           names_tag(src_ + k, length_ - k, "html", true))) {
        size_t end = tag_end(k);
        if (end == npos) break;
        k = next_significant(end + 1);
    }
    return k >= length_;
}

}  // namespace

// Expects TAG[N - 1] to be the ">" so that the byte after a space is still inside the tag.
// Whitespace between attributes becomes one space, quoted values stay intact: a  b = "x  y" turns
// into a b = "x  y".
size_t normalise_tag(const char* tag, size_t n, char* dst) {
    size_t o = 0;
    AttributeState attributes;
    for (size_t k = 0; k < n;) {
        char c = tag[k];
        if (is_space(c)) {
            char next = tag[k + 1];
            // A space before "/" ends an unquoted value: dropping it would make "/" part of it.
            bool redundant = (o > 0 && dst[o - 1] == ' ') || next == '>' ||
                             (next == '/' && !attributes.in_unquoted_value());
            if (!redundant) dst[o++] = ' ';
            attributes.after_space();
            ++k;
        } else if (attributes.opens_quoted_value(c)) {
            const void* close = std::memchr(tag + k + 1, c, n - k - 1);
            // An unclosed quote takes the rest of the tag unchanged, in step with tag_end, which
            // then lets the tag end at a ">" after that quote.
            size_t end = close == nullptr
                             ? n
                             : static_cast<size_t>(static_cast<const char*>(close) - tag) + 1;
            std::memcpy(dst + o, tag + k, end - k);
            o += end - k;
            k = end;
            attributes.after_quoted_value();
        } else {
            dst[o++] = c;
            attributes.after_byte(c);
            ++k;
        }
    }
    return o;
}

size_t minify_document(const char* src, char* dst) {
    return DocumentPass(src, dst).run();
}

}  // namespace dorvane::reference
