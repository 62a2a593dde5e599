// The markup pass, included twice by html.cpp: once for any processor, reading tags through the
// kernel chosen at load time, and once compiled for AVX-512 with the kernel's tag reading inline.
// Each copy lives in a namespace of its own, which defines read_tag_shape(text, two_blocks)
// before it includes this file; the AVX-512 copy defines DORVANE_PASS_AVX512 as well, and scans
// whitespace 64 bytes a step and text past its first 16 bytes 32 a step. (No #pragma once.)

struct WhitespaceRun {
    size_t end;
    bool segment_break;  // a line feed or carriage return among it
};

class DocumentPass {
  public:
    DocumentPass(const char* src, char* dst, InlineScripts scripts);
    size_t run();

  private:
    // The constructs, tried in this order at each "<".
    bool skip_comment();
    bool copy_special_element();
    bool copy_ordinary_tag();
    // Text between constructs. (copy_text and text_end are inlined into run: a call per run of
    // text cost more than the scan, with the vector constants loaded again after it.)
    void copy_whitespace_run();
    [[gnu::always_inline]] inline void copy_text();
    [[gnu::always_inline]] inline size_t text_end(size_t k) const;
    bool ends_text(size_t k) const;

    // The special element whose opening tag starts at K, or npos. Most tags are settled by two
    // lookups here, where the call is inlined.
    size_t special_kind_at(size_t k) const {
        // The byte after "<" is readable (the text ends in a NUL, which no name holds), and the
        // one after it when that is a letter.
        unsigned kinds = kSpecialKindsByFirstByte[byte(ascii_lower(src_[k + 1]))];
        if (kinds == 0) return npos;
        kinds &= kSpecialKindsBySecondByte[byte(ascii_lower(src_[k + 2]))];
        return kinds == 0 ? npos : special_kind_among(kinds, k);
    }
    size_t special_kind_among(unsigned kinds, size_t k) const;
    ElementSpan element_span(size_t kind, size_t from);
    size_t matching_closing_tag(size_t kind, size_t from);
    size_t markup_end(size_t k, size_t inner);
    void rewrite_style(size_t opening_end, ElementSpan span);
    void rewrite_script(size_t opening_end, ElementSpan span);
    // The ">" that ends the tag opening at START: the first one outside quoted attribute
    // values, or simply the first one when a quote never closes. npos when no ">" follows.
    // (Inline, as settled_shape is.)
    size_t tag_end(size_t start) {
        if (start + 1 >= no_closer_from_) return npos;
        const TagShape* shape = settled_shape(start);
        return shape != nullptr ? start + shape->end : tag_end_by_bytes(start);
    }
    size_t tag_end_by_bytes(size_t start);
    size_t read_tag_end_by_bytes(size_t start);
    // The shape of the tag at START when its bitmaps settle it, or null. (Inline: each tag's is
    // asked for several times, and read once.)
    const TagShape* settled_shape(size_t start) {
        if (start != shape_start_) {
            shape_start_ = start;
            // Past the last ">" no tag ends: no block is read there (a text of "<a b=" has many
            // a "<"), nor where no whole block lies before the text's end.
            bool readable = start + kernels::kBlock <= length_ && start + 1 < no_closer_from_;
            if (readable) {
                read_shape(start);
            } else {
                shape_ = {};
            }
        }
        return shape_.end != 0 ? &shape_ : nullptr;
    }
    // Reads the shape of the tag at START into shape_, field by field where the call computed
    // it: a shape returned through the stack and copied was stored and loaded twice.
    void read_shape(size_t start);
    size_t next_of(ForwardFinder& finder, char c, size_t from) const;
    // The first position from FROM on that is neither whitespace nor inside a complete comment.
    // (Inline for the common case, a position that is neither already.)
    size_t next_significant(size_t from) {
        bool plain = !is_space(src_[from]) && !starts_with(src_ + from, length_ - from, "<!--");
        return plain ? from : skip_insignificant(from);
    }
    size_t skip_insignificant(size_t from);
    bool squeezed_between_tags(size_t run_end, TagInfo* next_tag);
    bool only_document_end_follows(size_t from);
    OwnStyle style_of(const TagInfo& tag, size_t at, size_t length);
    OwnStyle unsettled_style_of(const TagInfo& tag, size_t at);
    // style_of for a tag whose shape is settled. (Inline: most tags are settled here, the shape
    // first, as it mostly rules out a style.)
    OwnStyle shaped_style_of(const TagInfo& tag, const TagShape& shape, size_t at, size_t length) {
        if (!shape.may_have_own_style || !style_matters(tag)) return {};
        return read_own_style(src_ + at, length);
    }
    // Where an own style can matter: an opening tag, of an element with content or of a void one
    // that is not inline already (metadata renders nothing anyway).
    static bool style_matters(const TagInfo& tag) {
        return tag.kind == TagKind::opening &&
               ((tag.traits & kVoid) == 0 || (tag.traits & (kNotInline | kMetadata)) == kNotInline);
    }
    // Most tags are no metadata, have no inline style and stand outside any element made
    // inline: they are settled here, where the call is inlined.
    unsigned rendered_traits(const TagInfo& tag, OwnStyle style) const {
        bool may_change = (tag.traits & kMetadata) != 0 || style.inline_level ||
                          made_inline_.is_open() || many_made_inline_;
        return may_change ? adjusted_traits(tag, style) : tag.traits;
    }
    unsigned adjusted_traits(const TagInfo& tag, OwnStyle style) const;
    void note_tag_written(const TagInfo& tag);
    void note_own_style(const TagInfo& tag, OwnStyle style);
    void note_foreign_content(const TagInfo& tag, size_t length);
    void note_box_content();
    WhitespaceRun whitespace_run(size_t k) const;
    void put_space(bool segment_break);
    void put(char c) { dst_[o_++] = c; }

    const char* src_;
    char* dst_;
    size_t length_;
    InlineScripts scripts_;
    size_t i_ = 0;
    size_t o_ = 0;

    // The last-text memory: whether whitespace came after the last text byte, and whether a
    // space has been written since it (at space_at_).
    bool last_text_is_space_ = true;
    bool space_written_ = false;
    size_t space_at_ = 0;

    TagInfo last_tag_;
    size_t last_tag_out_end_ = npos;  // the write position right after the last tag written

    // Whether the document is still in its head: no text and no start tag of body content yet.
    bool in_head_ = true;

    // The element whose whitespace is kept as written, and the one that its own style made
    // inline-level (or, once two of them are open, every element may be inline-level).
    OpenElement preserving_;
    OpenElement made_inline_;
    bool many_made_inline_ = false;
    // The svg element the pass is inside: its start tags open SVG elements, which carry no
    // generated content.
    OpenElement svg_;

    // The tag a whitespace run looked at, classified already. (The answer does not depend on how
    // far past its name the classifier may read: the name ends at its ">" at the latest.)
    size_t classified_at_ = npos;
    TagInfo classified_;
    OwnStyle classified_style_;

    size_t tag_end_start_ = npos;
    size_t tag_end_found_ = npos;
    size_t no_closer_from_ = npos;  // no ">" follows this position, once one search has shown it
    // The tag last read from its block's bitmaps.
    size_t shape_start_ = npos;
    TagShape shape_;

    // The stretch of whitespace and comments that a lookahead skipped last.
    ForwardAnswer significant_;
    // The last answer to whether only the document's end follows a position: the stretch it
    // looked at, and what it found.
    ForwardAnswer document_end_;
    bool document_end_follows_ = false;

    CommentEnds comment_ends_;
    ForwardFinder tag_closers_;
    ForwardFinder double_quotes_;
    ForwardFinder single_quotes_;
    ClosingTagFinder closing_tags_[kSpecialKinds];
};

DocumentPass::DocumentPass(const char* src, char* dst, InlineScripts scripts)
    : src_(src),
      dst_(dst),
      length_(std::strlen(src)),
      scripts_(scripts),
      comment_ends_(src, length_),
      tag_closers_(src, length_, ">"),
      double_quotes_(src, length_, "\""),
      single_quotes_(src, length_, "'"),
      closing_tags_{
          {src, length_, kSpecialElements[0].name}, {src, length_, kSpecialElements[1].name},
          {src, length_, kSpecialElements[2].name}, {src, length_, kSpecialElements[3].name},
          {src, length_, kSpecialElements[4].name}, {src, length_, kSpecialElements[5].name},
          {src, length_, kSpecialElements[6].name}, {src, length_, kSpecialElements[7].name},
          {src, length_, kSpecialElements[8].name}, {src, length_, kSpecialElements[9].name},
          {src, length_, kSpecialElements[10].name}} {}

size_t DocumentPass::run() {
    while (i_ < length_) {
        char c = src_[i_];
        if (c == '<') {
            if (opens_markup(src_[i_ + 1]) &&
                (skip_comment() || copy_special_element() || copy_ordinary_tag())) {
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
    size_t end = comment_ends_.end_of(i_);
    if (end == npos) return false;
    i_ = end;
    return true;
}

// Which of KINDS, the special elements whose names begin like the tag at K, it opens, or npos.
size_t DocumentPass::special_kind_among(unsigned kinds, size_t k) const {
    for (; kinds != 0; kinds &= kinds - 1) {
        size_t kind = static_cast<size_t>(__builtin_ctz(kinds));
        if (names_tag(src_ + k, length_ - k, kSpecialElements[kind].name, false)) return kind;
    }
    return npos;
}

bool DocumentPass::copy_special_element() {
    size_t kind = special_kind_at(i_);
    if (kind == npos) return false;
    // The text is looked for after the opening tag, so attribute values never end it.
    size_t opening_end = tag_end_by_bytes(i_);
    if (opening_end == npos) return false;
    ElementSpan span = element_span(kind, opening_end + 1);
    std::string_view name = kSpecialElements[kind].name;
    unsigned traits = element_traits(name.data(), name.size());
    if ((traits & kHeadContent) == 0) {
        in_head_ = false;
        svg_ = {};  // pre, textarea...: HTML, which ends foreign content
    }
    if (kind == kStyle && span.end != npos) {
        rewrite_style(opening_end, span);
    } else if (kind == kScript && scripts_ == InlineScripts::minified && span.end != npos &&
               !svg_.is_open()) {  // an SVG script's text is markup, with character references
        rewrite_script(opening_end, span);
    } else {
        // An element that never closes runs to the end of the document: all of it is its text.
        size_t end = span.end == npos ? length_ : span.end;
        std::memcpy(dst_ + o_, src_ + i_, end - i_);
        o_ += end - i_;
        i_ = end;
        note_box_content();
    }
    TagInfo closing{TagKind::closing, name.data(), name.size(), traits};
    last_tag_ = {TagKind::closing, name.data(), name.size(), rendered_traits(closing, {})};
    last_tag_out_end_ = o_;
    return true;
}

// The opening and closing tags keep their attributes (media, nonce, title...); the text is a
// stylesheet.
void DocumentPass::rewrite_style(size_t opening_end, ElementSpan span) {
    o_ += normalise_tag(src_ + i_, opening_end + 1 - i_, dst_ + o_, length_ - i_);
    size_t body = opening_end + 1;
    o_ += minify_stylesheet(src_ + body, dst_ + o_, span.text_end - body);
    o_ += normalise_tag(src_ + span.text_end, span.end - span.text_end, dst_ + o_,
                        length_ - span.text_end);
    i_ = span.end;
}

// The tags stay as written; the text is rewritten as the code it is, if it is code.
void DocumentPass::rewrite_script(size_t opening_end, ElementSpan span) {
    size_t body = opening_end + 1;
    std::memcpy(dst_ + o_, src_ + i_, body - i_);
    o_ += body - i_;
    ScriptText kind = script_text_of(src_ + i_, body - i_);
    o_ += minify_script_text(src_ + body, span.text_end - body, kind, dst_ + o_);
    std::memcpy(dst_ + o_, src_ + span.text_end, span.end - span.text_end);
    o_ += span.end - span.text_end;
    i_ = span.end;
    note_box_content();
}

ElementSpan DocumentPass::element_span(size_t kind, size_t from) {
    size_t text_end = npos;
    switch (kSpecialElements[kind].text_end) {
        case TextEnd::closing_tag:
            text_end = closing_tags_[kind].next(from);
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
    size_t closing_end = text_end == npos ? npos : tag_end_by_bytes(text_end);
    if (closing_end == npos) return {};
    return {text_end, closing_end + 1};
}

// Where the closing tag that matches a KIND element starts, for its content from FROM: opening
// and closing tags of its name are counted as a browser nests them, and comments and raw-text
// elements inside are passed over whole, so no "</pre>" in them counts. (Other tags are not
// looked into: finding where each ends would cost more than all the rest of the search.)
size_t DocumentPass::matching_closing_tag(size_t kind, size_t from) {
    std::string_view name = kSpecialElements[kind].name;
    size_t depth = 1;
    for (size_t k = from; k < length_;) {
        // The markup inside (highlighted code) is mostly dense: the next "<" is looked for close
        // by first, as a call to memchr costs more than the look.
        size_t near = find_nearby(src_, k, length_, '<');
        if (near == npos) {
            const void* hit = std::memchr(src_ + k, '<', length_ - k);
            if (hit == nullptr) break;
            near = static_cast<size_t>(static_cast<const char*>(hit) - src_);
        }
        k = near;
        char next = src_[k + 1];
        size_t inner = special_kind_at(k);
        if (next == '/' && names_tag(src_ + k, length_ - k, name, true)) {
            if (--depth == 0) return k;
        } else if (inner == kind) {
            ++depth;
        } else if (next == '!' || next == '?' || next == '/' || inner != npos) {
            k = markup_end(k, inner);
            continue;
        }
        ++k;
    }
    return npos;
}

// Past the markup that opens with the "<" at K (the opening tag of the special element INNER,
// or npos), as seen inside a matching_tag element: a comment, a bogus comment (to its first
// ">") or a raw-text element whole; the length of the text when it never ends. K + 1 for
// anything else.
size_t DocumentPass::markup_end(size_t k, size_t inner) {
    char next = src_[k + 1];
    if (starts_with(src_ + k, length_ - k, "<!--")) {
        size_t end = comment_ends_.end_of(k);
        return end == npos ? length_ : end;
    }
    bool bogus = next == '!' || next == '?' || (next == '/' && !opens_markup(src_[k + 2]));
    if (bogus) {
        const void* close = std::memchr(src_ + k, '>', length_ - k);
        return close == nullptr ? length_
                                : static_cast<size_t>(static_cast<const char*>(close) - src_) + 1;
    }
    // Other matching_tag elements are not followed inside this one.
    if (inner == npos || kSpecialElements[inner].text_end == TextEnd::matching_tag) return k + 1;
    size_t end = tag_end_by_bytes(k);
    if (end == npos) return length_;
    ElementSpan span = element_span(inner, end + 1);
    return span.end == npos ? length_ : span.end;
}

// (The tag's shape is looked up once, where tag_end, classifying and style_of would each look.)
bool DocumentPass::copy_ordinary_tag() {
    if (i_ + 1 >= no_closer_from_) return false;
    const TagShape* shape = settled_shape(i_);
    size_t end = shape != nullptr ? i_ + shape->end : tag_end_by_bytes(i_);
    if (end == npos) return false;
    size_t length = end + 1 - i_;
    // (Each tag is made where it stays: one assigned or copied whole would be stored and read
    // back, see fields_of.)
    bool classified = classified_at_ == i_;
    TagInfo tag = classified         ? fields_of(classified_)
                  : shape != nullptr ? classify_tag(src_ + i_, length, shape->name_end)
                                     : classify_tag(src_ + i_, length);
    OwnStyle style = classified         ? classified_style_
                     : shape != nullptr ? shaped_style_of(tag, *shape, i_, length)
                                        : style_of(tag, i_, length);
    tag.traits = rendered_traits(tag, style);
    note_own_style(tag, style);
    note_foreign_content(tag, length);
    if (shape != nullptr && shape->normal) {
        copy_span(dst_ + o_, src_ + i_, length, length_ - i_);
        o_ += length;
    } else {
        o_ += normalise_tag(src_ + i_, length, dst_ + o_, length_ - i_);
    }
    note_tag_written(tag);
    i_ = end + 1;
    return true;
}

// The own style of TAG, LENGTH bytes at AT, where it can matter (style_matters).
OwnStyle DocumentPass::style_of(const TagInfo& tag, size_t at, size_t length) {
    const TagShape* shape = settled_shape(at);
    if (shape != nullptr) return shaped_style_of(tag, *shape, at, length);
    return style_matters(tag) ? own_style(src_ + at, length, length_ - at) : OwnStyle{};
}

// The traits the whitespace rule sees in TAG where it stands: metadata in the body and an
// element its own style makes inline-level are no block and no boundary there, and the start
// tag of the latter renders a box (an inline-block hr does, and the whitespace after it shows).
unsigned DocumentPass::adjusted_traits(const TagInfo& tag, OwnStyle style) const {
    bool hidden_metadata = (tag.traits & kMetadata) != 0 && !in_head_;
    bool made_inline =
        tag.kind == TagKind::opening
            ? style.inline_level
            : tag.kind == TagKind::closing && (many_made_inline_ || made_inline_.ends_at(tag));
    unsigned traits = tag.traits;
    if (hidden_metadata || made_inline) traits &= ~(kNotInline | kBoundary);
    if (made_inline && tag.kind == TagKind::opening) traits |= kBox;
    return traits;
}

// An element whose own style keeps whitespace (white-space: pre-wrap...) has its whitespace
// copied as written, and one made inline-level has its closing tag taken as inline, through
// the closing tag that matches it.
void DocumentPass::note_own_style(const TagInfo& tag, OwnStyle style) {
    bool opens = tag.kind == TagKind::opening && (tag.traits & kVoid) == 0;
    if (preserving_.is_open()) {
        preserving_.follow(tag);
    } else if (opens && style.preserves_whitespace) {
        preserving_.open(tag);
    }
    if (made_inline_.is_open()) {
        // A second one inside the first: its closing tag cannot be told from the others.
        many_made_inline_ |= opens && style.inline_level;
        made_inline_.follow(tag);
    } else if (opens && style.inline_level) {
        made_inline_.open(tag);
    }
}

// Follows svg elements by their start and end tags. A tag that ends with "/>" is taken as
// closed at once, whether or not a browser does (an unquoted value may end in "/"): either
// way the pass only follows less of the svg. A tag that breaks out of foreign content ends it.
void DocumentPass::note_foreign_content(const TagInfo& tag, size_t length) {
    if (!svg_.is_open() && (tag.traits & kBox) == 0) return;  // svg is a box
    bool self_closing = src_[i_ + length - 2] == '/';
    if (svg_.is_open()) {
        if (leaves_foreign_content(tag)) {
            svg_ = {};
        } else if (!self_closing) {
            svg_.follow(tag);
        }
    } else if (tag.kind == TagKind::opening && !self_closing &&
               equals_ignoring_case(tag.name, tag.name_length, "svg")) {
        svg_.open(tag);
    }
}

// tag_end with the attributes read a byte at a time, the last answer remembered: for the tags
// that their shape leaves unsettled, and for those of special elements, short ones mostly,
// whose shape nothing else needs.
size_t DocumentPass::tag_end_by_bytes(size_t start) {
    if (start + 1 >= no_closer_from_) return npos;
    if (start != tag_end_start_) {
        tag_end_start_ = start;
        tag_end_found_ = read_tag_end_by_bytes(start);
    }
    return tag_end_found_;
}

// (A whole block of the tag at START lies before the text's end.)
void DocumentPass::read_shape(size_t start) {
    kernels::TagShape shape = read_tag_shape(src_ + start, start + 2 * kernels::kBlock <= length_);
    shape_.end = shape.end;
    shape_.name_end = shape.name_end;
    shape_.normal = shape.normal;
    shape_.may_have_own_style = shape.may_have_own_style;
}

size_t DocumentPass::read_tag_end_by_bytes(size_t start) {
    size_t end = next_of(tag_closers_, '>', start + 1);
    if (end == npos) no_closer_from_ = std::min(no_closer_from_, start + 1);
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
    return end;
}

// The first C at or after FROM: looked for close by first, then by FINDER (which looks for C),
// whose remembered answers keep a text of openers without closers linear.
size_t DocumentPass::next_of(ForwardFinder& finder, char c, size_t from) const {
    size_t near = find_nearby(src_, from, length_, c);
    return near != npos ? near : finder.next(from);
}

void DocumentPass::note_tag_written(const TagInfo& tag) {
    copy_fields(last_tag_, tag);
    last_tag_out_end_ = o_;
    if (tag.kind == TagKind::opening && (tag.traits & kHeadContent) == 0) in_head_ = false;
    // A closing tag may end an inline-block; a box renders like a word; the start tag of an
    // inline HTML element may carry generated content (an icon ::before, a quote mark): the
    // whitespace after any of them separates content. The end tags of html and body end
    // nothing that renders.
    bool inline_start = (tag.traits & (kNotInline | kVoid)) == 0 && !svg_.is_open();
    bool content = tag.kind == TagKind::closing
                       ? (tag.traits & kOutermost) == 0
                       : tag.kind == TagKind::opening && ((tag.traits & kBox) != 0 || inline_start);
    if (content) note_box_content();
}

void DocumentPass::note_box_content() {
    last_text_is_space_ = false;
    space_written_ = false;
}

#if defined(__SSE2__)
namespace {

// The bytes of CHUNK that may end a run of text: "<" and every byte up to the space, whitespace
// and the rare control bytes, which take two operations to find instead of five.
__m128i maybe_text_ends(__m128i chunk) {
    __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(chunk, _mm_set1_epi8(' ')), chunk);
    return _mm_or_si128(low, _mm_cmpeq_epi8(chunk, _mm_set1_epi8('<')));
}

// The bytes of the 16 at BYTES that may end a run of text, less the lone spaces: the test reads
// the byte after them.
unsigned text_end_bits_of_16(const char* bytes) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 1));
    __m128i lone_space =
        _mm_andnot_si128(maybe_text_ends(next), _mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')));
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_andnot_si128(lone_space, maybe_text_ends(chunk))));
}

}  // namespace
#endif

#if defined(DORVANE_PASS_AVX512)
namespace {

// Bytes whose low four bits index a row of 16 that holds them, for a test of membership by one
// shuffle and one compare: each row is the one byte of its low bits in the set, or 0, which only
// a NUL could equal, and none lies inside the text (a byte of 0x80 or more shuffles to 0 and
// equals no row either).
struct alignas(64) NibbleRows {
    char bytes[64];
};

constexpr NibbleRows nibble_rows(char at0, char at9, char at10, char at12, char at13) {
    NibbleRows rows{};
    for (int lane = 0; lane < 64; lane += 16) {
        rows.bytes[lane] = at0;
        rows.bytes[lane + 9] = at9;
        rows.bytes[lane + 10] = at10;
        rows.bytes[lane + 12] = at12;
        rows.bytes[lane + 13] = at13;
    }
    return rows;
}

constexpr NibbleRows kSpaceRows = nibble_rows(' ', '\t', '\n', 0, '\r');
constexpr NibbleRows kBreakRows = nibble_rows(0, 0, '\n', 0, '\r');

uint64_t members(__m512i chunk, const NibbleRows& rows) {
    __m512i row = _mm512_shuffle_epi8(_mm512_load_si512(rows.bytes), chunk);
    return _mm512_cmpeq_epi8_mask(row, chunk);
}

// The whitespace of CHUNK, and its line breaks.
uint64_t spaces_in(__m512i chunk) {
    return members(chunk, kSpaceRows);
}
uint64_t breaks_in(__m512i chunk) {
    return members(chunk, kBreakRows);
}

__m256i maybe_text_ends(__m256i chunk) {
    __m256i low = _mm256_cmpeq_epi8(_mm256_min_epu8(chunk, _mm256_set1_epi8(' ')), chunk);
    return _mm256_or_si256(low, _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8('<')));
}

// text_end_bits_of_16 for 32 bytes.
unsigned text_end_bits(const char* bytes) {
    __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 1));
    __m256i lone_space =
        _mm256_andnot_si256(maybe_text_ends(next), _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(' ')));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_andnot_si256(lone_space, maybe_text_ends(chunk))));
}

}  // namespace
#endif

// True when the byte at K ends a run of text (text_end says which do).
bool DocumentPass::ends_text(size_t k) const {
    char c = src_[k];
    if (c == ' ') return k + 1 >= length_ || src_[k + 1] == '<' || is_space(src_[k + 1]);
    return c == '<' || is_space(c);
}

// A lone space between two words stays as it is: the whitespace rule would write that one space
// (or keep it, in preserved whitespace), and the word after it resets what it noted. So text
// runs from K to the first "<" or whitespace that is not such a space.
// Sixteen bytes at a time while each byte's successor lies inside the text: the test for a lone
// space reads it. The test is wide: the first byte it finds mostly ends the run, and the rest of
// the text is looked at as before when not. In the AVX-512 copy a run that goes on past the first
// step is read 32 bytes a step: it mostly ends in the next. (A first step of 32 bytes costs
// more than it saves on the many shorter runs.)
size_t DocumentPass::text_end(size_t k) const {
#if defined(__SSE2__)
#if defined(DORVANE_PASS_AVX512)
    size_t steps = 0;
#endif
    for (; k + 17 <= length_; k += 16) {
#if defined(DORVANE_PASS_AVX512)
        if (steps++ == 1) {  // past the first step: the rest 32 bytes a step
            for (; k + 33 <= length_; k += 32) {
                unsigned mask = text_end_bits(src_ + k);
                if (mask != 0) {
                    size_t found = k + static_cast<size_t>(__builtin_ctz(mask));
                    if (ends_text(found)) return found;
                    k = found + 1;
                    break;
                }
            }
            break;
        }
#endif
        unsigned mask = text_end_bits_of_16(src_ + k);
        if (mask != 0) {
            size_t found = k + static_cast<size_t>(__builtin_ctz(mask));
            if (ends_text(found)) return found;
            k = found + 1;
            break;
        }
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
    in_head_ = false;
}

void DocumentPass::copy_whitespace_run() {
    WhitespaceRun run = whitespace_run(i_);
    size_t run_end = run.end;
    if (preserving_.is_open()) {
        std::memcpy(dst_ + o_, src_ + i_, run_end - i_);
        o_ += run_end - i_;
        i_ = run_end;
        space_written_ = false;  // the whitespace rule wrote none of it
        last_text_is_space_ = true;
        return;
    }
    // A browser removes a segment break next to a zero-width space (U+200B, &#8203;, <wbr>) or
    // between two East Asian wide letters, where a space would show: a run that holds one is
    // written as a line feed, which costs no more than a space.
    bool after_tag = o_ == last_tag_out_end_;
    TagInfo next_tag;
    bool squeezed = squeezed_between_tags(run_end, &next_tag);
    bool invisible;
    if (after_tag && (ends_document(last_tag_) || (squeezed && ends_document(next_tag)))) {
        // What follows the end tag of body or html still goes into the body.
        invisible = only_document_end_follows(run_end);
    } else {
        invisible = squeezed && whitespace_between_is_invisible(last_tag_, next_tag);
    }
    if (invisible) {
        last_text_is_space_ = true;
    } else if (squeezed ? !space_written_ : !last_text_is_space_) {
        put_space(run.segment_break);
    } else if (space_written_ && run.segment_break) {
        dst_[space_at_] = '\n';  // the run joins the space written before it
    }
    i_ = run_end;
}

// The run of whitespace from K: where it ends and whether it holds a line break, found sixteen
// bytes at a time where the text goes on (an indentation is mostly longer than a few bytes).
#if defined(__SSE2__)
namespace {

// The whitespace bytes of the sixteen at BYTES, and which of them are line breaks.
struct SpaceBits {
    uint32_t spaces;
    uint32_t breaks;
};

SpaceBits space_bits(const char* bytes) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n')),
                                  _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')));
    __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8(' ')),
                                  _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\t')));
    return {static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(breaks, blanks))),
            static_cast<uint32_t>(_mm_movemask_epi8(breaks))};
}

}  // namespace
#endif

WhitespaceRun DocumentPass::whitespace_run(size_t k) const {
    bool segment_break = false;
#if defined(DORVANE_PASS_AVX512)
    for (; k + 64 <= length_; k += 64) {
        __m512i chunk = _mm512_loadu_si512(src_ + k);
        uint64_t others = ~spaces_in(chunk);
        uint64_t breaks = breaks_in(chunk);
        if (others != 0) {
            uint64_t in_run = (others & (0 - others)) - 1;
            return {k + static_cast<size_t>(__builtin_ctzll(others)),
                    segment_break || (breaks & in_run) != 0};
        }
        segment_break |= breaks != 0;
    }
#endif
#if defined(__SSE2__)
    // Thirty-two bytes a step: a long run (a page's deep indentation, or a file of blank lines)
    // costs one test per step, whatever the loop's place in the code.
    for (; k + 32 <= length_; k += 32) {
        SpaceBits low = space_bits(src_ + k);
        SpaceBits high = space_bits(src_ + k + 16);
        uint32_t break_bits = low.breaks | high.breaks << 16;
        uint32_t others = ~(low.spaces | high.spaces << 16);
        if (others != 0) {
            uint32_t in_run = (others & (0u - others)) - 1;
            return {k + static_cast<size_t>(__builtin_ctz(others)),
                    segment_break || (break_bits & in_run) != 0};
        }
        segment_break |= break_bits != 0;
    }
    for (; k + 16 <= length_; k += 16) {
        SpaceBits bits = space_bits(src_ + k);
        uint32_t others = ~bits.spaces & 0xffff;
        if (others != 0) {
            uint32_t in_run = (others & (0u - others)) - 1;
            return {k + static_cast<size_t>(__builtin_ctz(others)),
                    segment_break || (bits.breaks & in_run) != 0};
        }
        segment_break |= bits.breaks != 0;
    }
#endif
    for (; k < length_ && is_space(src_[k]); ++k)
        segment_break |= src_[k] == '\n' || src_[k] == '\r';
    return {k, segment_break};
}

void DocumentPass::put_space(bool segment_break) {
    space_at_ = o_;
    put(segment_break ? '\n' : ' ');
    space_written_ = true;
    last_text_is_space_ = true;
}

// The own style of the tag TAG at AT, whose shape is unsettled: read up to its end if it has one.
OwnStyle DocumentPass::unsettled_style_of(const TagInfo& tag, size_t at) {
    size_t end = tag.kind == TagKind::opening ? tag_end(at) : npos;
    return end == npos ? OwnStyle{} : style_of(tag, at, end + 1 - at);
}

// A run is squeezed when nothing has been written since a tag and, comments aside, a "<"
// follows it.

bool DocumentPass::squeezed_between_tags(size_t run_end, TagInfo* next_tag) {
    if (o_ != last_tag_out_end_) return false;
    // Only a "<" after the run can be a tag or open a comment to skip.
    if (src_[run_end] != '<') return false;
    size_t next = next_significant(run_end);
    if (src_[next] != '<') return false;
    // (As in copy_ordinary_tag: the shape looked up once, each tag made where it stays.)
    const TagShape* shape = next + 1 < no_closer_from_ ? settled_shape(next) : nullptr;
    TagInfo tag = shape != nullptr ? classify_tag(src_ + next, length_ - next, shape->name_end)
                                   : classify_tag(src_ + next, length_ - next);
    OwnStyle style = shape != nullptr ? shaped_style_of(tag, *shape, next, shape->end + 1)
                                      : unsettled_style_of(tag, next);
    classified_at_ = next;
    copy_fields(classified_, tag);
    classified_style_ = style;
    copy_fields(*next_tag, tag);
    next_tag->traits = rendered_traits(tag, style);
    return true;
}

// next_significant past whitespace or comments at FROM. The stretch skipped is remembered, so a
// later query from inside it is answered at once.
size_t DocumentPass::skip_insignificant(size_t from) {
    if (significant_.answers(from)) return significant_.found;
    size_t k = skip_spaces(src_, from, length_);
    while (starts_with(src_ + k, length_ - k, "<!--")) {
        size_t end = comment_ends_.end_of(k);
        if (end == npos) break;  // an unterminated comment is kept as text
        k = skip_spaces(src_, end, length_);
    }
    significant_ = {from, k};
    return k;
}

// True when only whitespace, comments and the end tags of body and html follow FROM: no content
// joins the body after them, and whitespace there never renders.
bool DocumentPass::only_document_end_follows(size_t from) {
    if (document_end_.answers(from)) return document_end_follows_;
    size_t k = next_significant(from);
    while (k < length_ && (names_tag(src_ + k, length_ - k, "body", true) ||
                           names_tag(src_ + k, length_ - k, "html", true))) {
        size_t end = tag_end(k);
        if (end == npos) break;
        k = next_significant(end + 1);
    }
    document_end_ = {from, k};
    document_end_follows_ = k >= length_;
    return document_end_follows_;
}
