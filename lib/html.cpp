#include "html.hpp"

#include <array>
#include <cstring>
#include <string_view>

#include "css.hpp"
#include "html_elements.hpp"
#include "minify.h"
#include "text.hpp"

namespace dorvane {
namespace {

// Where a tag stands between its attributes: after "=" the next byte starts a value, and a
// quote there opens a quoted value that runs to the same quote.
class AttributeState {
  public:
    bool opens_quoted_value(char c) const { return expect_value_ && is_quote(c); }
    bool in_unquoted_value() const { return in_unquoted_value_; }
    bool expects_value() const { return expect_value_; }
    void after_space() { in_unquoted_value_ = false; }
    void after_quoted_value() { expect_value_ = false; }
    void after_byte(char c) {
        if (expect_value_) {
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

// Elements whose content is copied byte for byte, opening tag through closing tag: their
// whitespace is displayed (pre and the obsolete listing, xmp and plaintext), submitted
// (textarea) or significant to a script.
constexpr std::string_view kVerbatimElements[] = {"pre",     "textarea", "script",
                                                  "listing", "xmp",      "plaintext"};
constexpr size_t kVerbatimKinds = std::size(kVerbatimElements);

// For each byte, the verbatim elements whose name starts with it (a bit per kind): most tags
// are settled by one lookup instead of a comparison per kind.
constexpr std::array<unsigned char, 256> verbatim_kinds_by_first_byte() {
    std::array<unsigned char, 256> kinds{};
    for (size_t kind = 0; kind < kVerbatimKinds; ++kind) {
        char first = kVerbatimElements[kind][0];
        kinds[byte(first)] = static_cast<unsigned char>(kinds[byte(first)] | (1u << kind));
    }
    return kinds;
}

constexpr std::array<unsigned char, 256> kVerbatimKindsByFirstByte = verbatim_kinds_by_first_byte();

// Inside a tag, while no value is expected, only whitespace and "=" change the attribute state:
// every byte up to the next of them is copied as it is.
size_t next_attribute_state_change(const char* tag, size_t k, size_t end, size_t readable) {
    return find_any_within<' ', '\t', '\n', '\r', '='>(tag, k, end, readable);
}

// Finds the next closing tag "</NAME" + optional whitespace + ">" (NAME in any case), for
// queries that only move forward.
class ClosingTagFinder {
  public:
    ClosingTagFinder(const char* text, size_t end, std::string_view name)
        : text_(text), end_(end), name_(name) {}

    // The position just past the ">" of the first closing tag at or after FROM, or npos.
    size_t next_end(size_t from);

  private:
    size_t search(size_t from, size_t* start) const;

    const char* text_;
    size_t end_;
    std::string_view name_;
    ForwardAnswer answer_;  // where the closing tag starts
    size_t found_end_ = npos;
};

size_t ClosingTagFinder::next_end(size_t from) {
    if (!answer_.answers(from)) {
        answer_.searched_from = from;
        found_end_ = search(from, &answer_.found);
    }
    return found_end_;
}

size_t ClosingTagFinder::search(size_t from, size_t* start) const {
    for (size_t k = from; k < end_;) {
        // memchr for "<" and a look at the byte after it beats memmem for the two bytes.
        const void* hit = std::memchr(text_ + k, '<', end_ - k);
        if (hit == nullptr) break;
        size_t opener = static_cast<size_t>(static_cast<const char*>(hit) - text_);
        if (opener + 1 >= end_ || text_[opener + 1] != '/') {
            k = opener + 1;
            continue;
        }
        size_t after_name = opener + 2 + name_.size();
        if (starts_with_ignoring_case(text_ + opener + 2, end_ - opener - 2, name_)) {
            size_t j = skip_spaces(text_, after_name, end_);
            if (j < end_ && text_[j] == '>') {
                *start = opener;
                return j + 1;
            }
        }
        k = opener + 2;
    }
    *start = npos;
    return npos;
}

class DocumentPass {
  public:
    DocumentPass(const char* src, char* dst);
    size_t run();

  private:
    // The constructs, tried in this order at each "<".
    bool skip_comment();
    bool copy_verbatim_element();
    bool rewrite_style_block();
    bool copy_ordinary_tag();
    // Text between constructs.
    void copy_whitespace_run();
    void copy_text();
    size_t text_end(size_t k) const;

    size_t tag_end(size_t start);
    size_t next_of(ForwardFinder& finder, char c, size_t from) const;
    bool squeezed_between_tags(size_t run_end, TagInfo* next_tag);
    void note_tag_written(TagInfo tag);
    void note_preserved_whitespace(TagInfo tag, size_t length);
    void note_box_content();
    void put(char c) { dst_[o_++] = c; }

    const char* src_;
    char* dst_;
    size_t length_;
    size_t i_ = 0;
    size_t o_ = 0;

    // The last-text memory: whether whitespace came after the last text byte, and whether a
    // space has been written since it.
    bool last_text_is_space_ = true;
    bool space_written_ = false;

    TagInfo last_tag_;
    size_t last_tag_out_end_ = npos;  // the write position right after the last tag written

    // The element whose whitespace is kept as written, and how many of its kind are open.
    TagInfo preserving_;
    size_t preserving_depth_ = 0;

    // The tag a whitespace run looked at, classified already. (The answer does not depend on how
    // far past its name the classifier may read: the name ends at its ">" at the latest.)
    size_t classified_at_ = npos;
    TagInfo classified_;

    size_t tag_end_start_ = npos;
    size_t tag_end_found_ = npos;

    ForwardFinder comment_closers_;
    // What follows a whitespace run once the comments after it are skipped.
    CommentSkipper after_whitespace_;
    ForwardFinder style_closers_;
    ForwardFinder tag_closers_;
    ForwardFinder double_quotes_;
    ForwardFinder single_quotes_;
    ClosingTagFinder verbatim_closers_[kVerbatimKinds];
};

DocumentPass::DocumentPass(const char* src, char* dst)
    : src_(src),
      dst_(dst),
      length_(std::strlen(src)),
      comment_closers_(src, length_, "-->"),
      after_whitespace_(src, length_, "<!--", "-->"),
      style_closers_(src, length_, "</style>"),
      tag_closers_(src, length_, ">"),
      double_quotes_(src, length_, "\""),
      single_quotes_(src, length_, "'"),
      verbatim_closers_{
          {src, length_, kVerbatimElements[0]}, {src, length_, kVerbatimElements[1]},
          {src, length_, kVerbatimElements[2]}, {src, length_, kVerbatimElements[3]},
          {src, length_, kVerbatimElements[4]}, {src, length_, kVerbatimElements[5]}} {}

size_t DocumentPass::run() {
    while (i_ < length_) {
        char c = src_[i_];
        if (c == '<') {
            if (skip_comment() || copy_verbatim_element() || rewrite_style_block() ||
                copy_ordinary_tag()) {
                continue;
            }
            copy_text();  // a "<" that opens nothing is text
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
    if (!starts_with(src_ + i_, length_ - i_, "<!--")) return false;
    size_t closer = comment_closers_.next(i_ + 4);
    if (closer == npos) return false;
    i_ = closer + 3;
    return true;
}

bool DocumentPass::copy_verbatim_element() {
    const char* rest = src_ + i_ + 1;
    size_t avail = length_ - i_ - 1;
    char first = ascii_lower(rest[0]);  // the text's NUL when nothing follows
    for (unsigned kinds = kVerbatimKindsByFirstByte[byte(first)]; kinds != 0; kinds &= kinds - 1) {
        size_t kind = static_cast<size_t>(__builtin_ctz(kinds));
        std::string_view name = kVerbatimElements[kind];
        if (!starts_with_ignoring_case(rest, avail, name)) continue;
        char after_name = rest[name.size()];
        if (!is_space(after_name) && after_name != '/' && after_name != '>') continue;
        // The closing tag is looked for after the opening one, so attribute values never end it.
        size_t opening_end = tag_end(i_);
        if (opening_end == npos) return false;
        size_t end = verbatim_closers_[kind].next_end(opening_end + 1);
        if (name == "plaintext") end = length_;  // it has no closing tag: the rest is its text
        if (end == npos) return false;           // without its closing tag it is an ordinary tag
        std::memcpy(dst_ + o_, src_ + i_, end - i_);
        o_ += end - i_;
        i_ = end;
        last_tag_ = {TagKind::closing, element_traits(name.data(), name.size()), name.data(),
                     name.size()};
        last_tag_out_end_ = o_;
        note_box_content();
        return true;
    }
    return false;
}

// The opening tag keeps its attributes (media, nonce, title...); the body is a stylesheet.
bool DocumentPass::rewrite_style_block() {
    if (!starts_with(src_ + i_, length_ - i_, "<style")) return false;
    size_t closer = style_closers_.next(i_ + 6);
    if (closer == npos) return false;
    size_t opening_end = tag_end(i_);
    // An opening tag whose ">" lies inside "</style>" leaves no body: that is an ordinary tag.
    if (opening_end == npos || opening_end >= closer) return false;
    o_ += normalise_tag(src_ + i_, opening_end + 1 - i_, dst_ + o_, length_ - i_);
    size_t body = opening_end + 1;
    o_ += minify_stylesheet(src_ + body, dst_ + o_, closer - body);
    std::memcpy(dst_ + o_, "</style>", 8);
    o_ += 8;
    i_ = closer + 8;
    last_tag_ = {TagKind::closing, element_traits("style", 5), "style", 5};
    last_tag_out_end_ = o_;
    return true;
}

bool DocumentPass::copy_ordinary_tag() {
    size_t end = tag_end(i_);
    if (end == npos) return false;
    size_t length = end + 1 - i_;
    TagInfo tag = classified_at_ == i_ ? classified_ : classify_tag(src_ + i_, length);
    note_preserved_whitespace(tag, length);
    o_ += normalise_tag(src_ + i_, length, dst_ + o_, length_ - i_);
    note_tag_written(tag);
    i_ = end + 1;
    return true;
}

// An element whose own style attribute keeps whitespace (white-space: pre-wrap...) has its
// whitespace copied as written, through the closing tag that matches it.
void DocumentPass::note_preserved_whitespace(TagInfo tag, size_t length) {
    if (preserving_depth_ > 0) {
        if (!same_element(tag, preserving_)) return;
        if (tag.kind == TagKind::opening) ++preserving_depth_;
        if (tag.kind == TagKind::closing) --preserving_depth_;
    } else if (tag.kind == TagKind::opening && (tag.traits & kVoid) == 0 &&
               style_preserves_whitespace(src_ + i_, length, length_ - i_)) {
        preserving_ = tag;
        preserving_depth_ = 1;
    }
}

// The ">" that ends the tag opening at START: the first one outside quoted attribute values,
// or simply the first one when a quote never closes. npos when no ">" follows.
size_t DocumentPass::tag_end(size_t start) {
    if (start == tag_end_start_) return tag_end_found_;
    size_t end = next_of(tag_closers_, '>', start + 1);
    AttributeState attributes;
    for (size_t k = start + 1; end != npos && k < end; ++k) {
        char c = src_[k];
        if (is_space(c)) {
            attributes.after_space();
        } else if (attributes.opens_quoted_value(c)) {
            size_t close = next_of(c == '"' ? double_quotes_ : single_quotes_, c, k + 1);
            if (close == npos) break;
            if (close > end) {
                size_t later = tag_closers_.next(close + 1);
                if (later == npos) break;
                end = later;
            }
            k = close;
            attributes.after_quoted_value();
        } else {
            attributes.after_byte(c);
            if (!attributes.expects_value()) {
                k = next_attribute_state_change(src_, k + 1, end, length_) - 1;
            }
        }
    }
    tag_end_start_ = start;
    tag_end_found_ = end;
    return end;
}

// The first C at or after FROM: looked for close by first, then by FINDER (which looks for C),
// whose remembered answers keep a text of openers without closers linear.
size_t DocumentPass::next_of(ForwardFinder& finder, char c, size_t from) const {
    size_t near = find_nearby(src_, from, length_, c);
    return near != npos ? near : finder.next(from);
}

void DocumentPass::note_tag_written(TagInfo tag) {
    last_tag_ = tag;
    last_tag_out_end_ = o_;
    // A closing tag may end an inline-block; a box renders like a word: the whitespace after
    // either separates content.
    if (tag.kind == TagKind::closing || (tag.kind == TagKind::opening && (tag.traits & kBox))) {
        note_box_content();
    }
}

void DocumentPass::note_box_content() {
    last_text_is_space_ = false;
    space_written_ = false;
}

#if defined(__SSE2__)
namespace {

// The bytes of CHUNK that end a run of text: "<" and whitespace.
__m128i text_ends(__m128i chunk) {
    __m128i space = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' '));
    __m128i other = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')),
                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')));
    other = _mm_or_si128(other, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')));
    other = _mm_or_si128(other, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<')));
    return _mm_or_si128(space, other);
}

}  // namespace
#endif

// A lone space between two words stays as it is: the whitespace rule would write that one space
// (or keep it, in preserved whitespace), and the word after it resets what it noted. So text
// runs from K to the first "<" or whitespace that is not such a space.
size_t DocumentPass::text_end(size_t k) const {
#if defined(__SSE2__)
    // Sixteen bytes at a time while each byte's successor lies inside the text: the test for a
    // lone space reads it.
    for (; k + 17 <= length_; k += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_ + k));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_ + k + 1));
        __m128i lone_space =
            _mm_andnot_si128(text_ends(next), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')));
        __m128i ends = _mm_andnot_si128(lone_space, text_ends(chunk));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (mask != 0) return k + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    size_t end = find_text_end(src_, k, length_);
    while (end + 1 < length_ && src_[end] == ' ' && src_[end + 1] != '<' &&
           !is_space(src_[end + 1])) {
        end = find_text_end(src_, end + 2, length_);
    }
    return end;
}

void DocumentPass::copy_text() {
    size_t end = text_end(i_ + 1);
    // The output never runs ahead of the input (o_ <= i_): DST has the room SRC has.
    copy_span(dst_ + o_, src_ + i_, end - i_, length_ - i_);
    o_ += end - i_;
    i_ = end;
    last_text_is_space_ = false;
    space_written_ = false;
}

void DocumentPass::copy_whitespace_run() {
    size_t run_end = skip_spaces(src_, i_, length_);
    if (preserving_depth_ > 0) {
        std::memcpy(dst_ + o_, src_ + i_, run_end - i_);
        o_ += run_end - i_;
        i_ = run_end;
        space_written_ = true;
        last_text_is_space_ = true;
        return;
    }
    TagInfo next_tag;
    if (squeezed_between_tags(run_end, &next_tag)) {
        if (whitespace_between_is_invisible(last_tag_, next_tag)) {
            last_text_is_space_ = true;
        } else if (!space_written_) {
            put(' ');
            space_written_ = true;
            last_text_is_space_ = true;
        }
    } else if (!last_text_is_space_) {
        put(' ');
        space_written_ = true;
        last_text_is_space_ = true;
    }
    i_ = run_end;
}

// A run is squeezed when nothing has been written since a tag and, comments aside, a "<"
// follows it.
bool DocumentPass::squeezed_between_tags(size_t run_end, TagInfo* next_tag) {
    if (o_ != last_tag_out_end_) return false;
    // Only a "<" after the run can be a tag or open a comment to skip.
    if (src_[run_end] != '<') return false;
    size_t next = after_whitespace_.next_significant(run_end);
    if (src_[next] != '<') return false;
    *next_tag = classify_tag(src_ + next, length_ - next);
    classified_at_ = next;
    classified_ = *next_tag;
    return true;
}

}  // namespace

namespace {

// True when every whitespace byte of the N-byte TAG is a single space before an attribute: one
// the normaliser keeps whatever the quoting, so the tag comes out as it went in. (Inside a quoted
// value all whitespace is kept; outside, a space goes only after whitespace, before ">" or
// before "/", and any other whitespace byte becomes a space.)
bool tag_is_normal(const char* tag, size_t n, size_t readable) {
    for (size_t k = find_any_within<' ', '\t', '\n', '\r'>(tag, 0, n, readable); k < n;
         k = find_any_within<' ', '\t', '\n', '\r'>(tag, k + 1, n, readable)) {
        char next = tag[k + 1];
        bool kept = tag[k] == ' ' && (k == 0 || !is_space(tag[k - 1])) && !is_space(next) &&
                    next != '>' && next != '/';
        if (!kept) return false;
    }
    return true;
}

}  // namespace

size_t normalise_tag(const char* tag, size_t n, char* dst, size_t readable) {
    if (tag_is_normal(tag, n, readable)) {
        copy_span(dst, tag, n, readable);
        return n;
    }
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
            size_t end = close == nullptr
                             ? n
                             : static_cast<size_t>(static_cast<const char*>(close) - tag) + 1;
            std::memcpy(dst + o, tag + k, end - k);
            o += end - k;
            k = end;
            attributes.after_quoted_value();
        } else {
            attributes.after_byte(c);
            size_t plain_end = attributes.expects_value()
                                   ? k + 1
                                   : next_attribute_state_change(tag, k + 1, n, readable);
            std::memcpy(dst + o, tag + k, plain_end - k);
            o += plain_end - k;
            k = plain_end;
        }
    }
    return o;
}

size_t minify_document(const char* src, char* dst) {
    return DocumentPass(src, dst).run();
}

}  // namespace dorvane

DORVANE_EXPORT size_t minify_html(const char* src, char* dst) {
    return dorvane::minify_document(src, dst);
}

DORVANE_EXPORT int64_t copy_tag(const char* tag, char* dst, int64_t n) {
    if (n <= 0) return 0;
    // A NUL ends the text wherever it stands, whatever the caller's count says.
    size_t length = strnlen(tag, static_cast<size_t>(n));
    return static_cast<int64_t>(dorvane::normalise_tag(tag, length, dst, length));
}
