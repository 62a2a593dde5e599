#include "html.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <immintrin.h>

#include "css.hpp"
#include "html_content.hpp"
#include "html_elements.hpp"
#include "html_scripts.hpp"
#include "kernels/tag_bits.hpp"
#include "minify.h"
#include "text.hpp"

namespace dorvane {
namespace {

// A tag's shape as the pass keeps it: the kernel's (kernels/tag_bits.hpp) in whole words, which
// the pass reads faster on text of many small tags than the kernel's bytes.
struct TagShape {
    size_t end = 0;       // the offset of the ">" that ends the tag; 0 when unsettled
    size_t name_end = 0;  // the offset of the byte that ends its name
    bool normal = false;  // every whitespace byte is a single space the normaliser keeps
    bool may_have_own_style = false;
};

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
        if (c == '\f') {
            after_space();  // tag whitespace, kept as it is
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

// How the text of an element that holds no ordinary markup ends.
enum class TextEnd {
    closing_tag,   // raw text: at the first closing tag of its name, whatever comes before
    script,        // script data: at the first "</script" outside a double-escaped stretch
    matching_tag,  // markup whose whitespace shows: at the closing tag that matches it
    none,          // plaintext: it has no closing tag, the rest of the document is its text
};

struct SpecialElement {
    std::string_view name;
    TextEnd text_end;
};

// Elements whose content is copied byte for byte, opening tag through closing tag: their
// whitespace is displayed (pre and the obsolete listing, xmp and plaintext), submitted
// (textarea) or significant to a script, or their text is no markup (a comment in a title or
// an iframe is text). The style element's text is rewritten as a stylesheet.
constexpr SpecialElement kSpecialElements[] = {
    {"pre", TextEnd::matching_tag},    {"textarea", TextEnd::closing_tag},
    {"script", TextEnd::script},       {"listing", TextEnd::matching_tag},
    {"xmp", TextEnd::closing_tag},     {"plaintext", TextEnd::none},
    {"title", TextEnd::closing_tag},   {"iframe", TextEnd::closing_tag},
    {"noembed", TextEnd::closing_tag}, {"noframes", TextEnd::closing_tag},
    {"style", TextEnd::closing_tag},
};
constexpr size_t kSpecialKinds = std::size(kSpecialElements);
constexpr size_t kScript = 2;
constexpr size_t kStyle = kSpecialKinds - 1;
static_assert(kSpecialElements[kScript].name == "script");
static_assert(kSpecialElements[kStyle].name == "style");

// For each byte, the special elements whose name has it at POSITION (a bit per kind): most
// tags are settled by two lookups instead of a comparison per kind.
constexpr std::array<uint16_t, 256> special_kinds_by_byte(size_t position) {
    std::array<uint16_t, 256> kinds{};
    for (size_t kind = 0; kind < kSpecialKinds; ++kind) {
        char c = kSpecialElements[kind].name[position];
        kinds[byte(c)] = static_cast<uint16_t>(kinds[byte(c)] | (1u << kind));
    }
    return kinds;
}

constexpr std::array<uint16_t, 256> kSpecialKindsByFirstByte = special_kinds_by_byte(0);
constexpr std::array<uint16_t, 256> kSpecialKindsBySecondByte = special_kinds_by_byte(1);

// Inside a tag, while no value is expected, only whitespace and "=" change the attribute state:
// every byte up to the next of them is copied as it is.
size_t next_attribute_state_change(const char* tag, size_t k, size_t end, size_t readable) {
    return find_any_within<' ', '\t', '\n', '\r', '\f', '='>(tag, k, end, readable);
}

// True when a "<" followed by C starts a tag, a comment or a bogus comment; before anything else
// (a space, a digit, "=") a browser reads the "<" as text.
bool opens_markup(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '/' || c == '!' || c == '?';
}

// An element followed from its opening tag to the closing tag that matches it: the depth
// counts the open elements of its name.
class OpenElement {
  public:
    bool is_open() const { return depth_ > 0; }
    void open(const TagInfo& tag) {
        tag_ = tag;
        depth_ = 1;
    }
    // True when TAG is the closing tag that ends the element.
    bool ends_at(const TagInfo& tag) const {
        return depth_ == 1 && tag.kind == TagKind::closing && same_element(tag, tag_);
    }
    void follow(const TagInfo& tag) {
        if (!same_element(tag, tag_)) return;
        if (tag.kind == TagKind::opening) ++depth_;
        if (tag.kind == TagKind::closing) --depth_;
    }

  private:
    TagInfo tag_;
    size_t depth_ = 0;
};

// Copies the tag FROM to TO field by field. (A block copy of a tag whose fields were just stored
// one by one cannot be served from the store buffer and waits for the stores to land: the pass
// keeps each tag it reads twice, and reads it back soon after.)
void copy_fields(TagInfo& to, const TagInfo& from) {
    to.kind = from.kind;
    to.name = from.name;
    to.name_length = from.name_length;
    to.traits = from.traits;
}

// TAG made anew field by field, for the same reason.
TagInfo fields_of(const TagInfo& tag) {
    return {tag.kind, tag.name, tag.name_length, tag.traits};
}

// True when TAG is the end tag of html or body.
bool ends_document(const TagInfo& tag) {
    return tag.kind == TagKind::closing && (tag.traits & kOutermost) != 0;
}

// Where an element's text ends and where its closing tag ends; both npos when it never closes.
struct ElementSpan {
    size_t text_end = npos;
    size_t end = npos;
};

// The pass for any processor: a tag's shape comes from the kernel the library chose.
namespace by_kernel {

inline kernels::TagShape read_tag_shape(const char* text, bool two_blocks) {
    return kernels::tag_shape(text, two_blocks);
}

#include "html_pass.hpp"

}  // namespace by_kernel
}  // namespace
}  // namespace dorvane

// The pass again for processors with AVX-512, where the library runs that kernel: the block is
// classified and its tag read inline, and the pass keeps its registers across the call. (The
// pragma sets no feature macros: the tag's quoting is told to use the carry-less product.) Only
// what is defined between the pragmas is compiled so: the inline functions of the headers above
// stay as they are for every other caller.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw,pclmul,bmi,bmi2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,pclmul,bmi,bmi2")
#endif
#define DORVANE_TAG_SHAPE_PCLMUL
namespace {
namespace avx512_tags {

#include "kernels/avx512_block.hpp"
#include "kernels/tag_classify.hpp"
#include "kernels/tag_shape.hpp"

}  // namespace avx512_tags
}  // namespace
#undef DORVANE_TAG_SHAPE_PCLMUL

namespace dorvane {
namespace {
namespace by_avx512 {

inline kernels::TagShape read_tag_shape(const char* text, bool two_blocks) {
    return avx512_tags::shape_of_tag<avx512_tags::Avx512Block>(text, two_blocks);
}

#define DORVANE_PASS_AVX512
#include "html_pass.hpp"
#undef DORVANE_PASS_AVX512

}  // namespace by_avx512
}  // namespace
}  // namespace dorvane
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace dorvane {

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

size_t minify_document_by(const char* src, char* dst, InlineScripts scripts, MarkupPass pass) {
    if (pass == MarkupPass::avx512) return by_avx512::DocumentPass(src, dst, scripts).run();
    return by_kernel::DocumentPass(src, dst, scripts).run();
}

size_t minify_document(const char* src, char* dst, InlineScripts scripts) {
    return minify_document_by(
        src, dst, scripts, kernels::avx512_chosen() ? MarkupPass::avx512 : MarkupPass::by_kernel);
}

}  // namespace dorvane

DORVANE_EXPORT size_t minify_html(const char* src, char* dst) {
    return dorvane::minify_document(src, dst, dorvane::InlineScripts::kept);
}

DORVANE_EXPORT size_t minify_html_scripts(const char* src, char* dst) {
    return dorvane::minify_document(src, dst, dorvane::InlineScripts::minified);
}

DORVANE_EXPORT int64_t copy_tag(const char* tag, char* dst, int64_t n) {
    if (n <= 0) return 0;
    // A NUL ends the text wherever it stands, whatever the caller's count says.
    size_t length = strnlen(tag, static_cast<size_t>(n));
    return static_cast<int64_t>(dorvane::normalise_tag(tag, length, dst, length));
}
