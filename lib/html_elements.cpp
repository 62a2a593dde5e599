#include "html_elements.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "html_content.hpp"
#include "text.hpp"

namespace dorvane {
namespace {

struct Element {
    std::string_view name;
    unsigned traits;
};

constexpr unsigned kBlock = kNotInline;
constexpr unsigned kBoundaryBlock = kNotInline | kBoundary;
constexpr unsigned kVoidBox = kBox | kVoid;
constexpr unsigned kHeadBlock = kBlock | kHeadContent;
constexpr unsigned kHeadMetadata = kBoundaryBlock | kHeadContent | kMetadata;

// Sorted by name. Elements not listed are inline.
constexpr Element kElements[] = {
    {"address", kBlock},
    {"area", kVoid},
    {"article", kBlock},
    {"aside", kBlock},
    {"audio", kBox},
    {"base", kHeadMetadata | kVoid},
    {"blockquote", kBlock},
    {"body", kBoundaryBlock | kOutermost},
    {"br", kBoundaryBlock | kVoid},
    {"button", kBox},
    {"canvas", kBox},
    {"caption", kBoundaryBlock},
    {"center", kBlock},
    {"col", kBoundaryBlock | kVoid},
    {"colgroup", kBoundaryBlock},
    {"datalist", kBlock},
    {"dd", kBlock},
    {"details", kBlock},
    {"dialog", kBlock},
    {"dir", kBlock},
    {"div", kBlock},
    {"dl", kBlock},
    {"dt", kBlock},
    {"embed", kVoidBox},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"footer", kBlock},
    {"form", kBlock},
    {"frame", kBlock},
    {"frameset", kBlock},
    {"h1", kBlock},
    {"h2", kBlock},
    {"h3", kBlock},
    {"h4", kBlock},
    {"h5", kBlock},
    {"h6", kBlock},
    {"head", kBoundaryBlock | kHeadContent},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kBlock | kVoid},
    {"html", kBoundaryBlock | kHeadContent | kOutermost},
    {"iframe", kBox},
    {"img", kVoidBox},
    {"input", kVoidBox},
    {"legend", kBlock},
    {"li", kBlock},
    {"link", kHeadMetadata | kVoid},
    {"listing", kBlock},
    {"main", kBlock},
    {"menu", kBlock},
    {"meta", kHeadMetadata | kVoid},
    {"meter", kBox},
    {"nav", kBlock},
    {"noframes", kHeadBlock},
    {"noscript", kHeadBlock},
    {"object", kBox},
    {"ol", kBlock},
    {"optgroup", kBlock},
    {"option", kBlock},
    {"p", kBlock},
    {"param", kVoid},
    {"plaintext", kBlock},
    {"pre", kBlock},
    {"progress", kBox},
    {"script", kHeadBlock},
    {"search", kBlock},
    {"section", kBlock},
    {"select", kBox},
    {"source", kVoid},
    {"style", kHeadBlock},
    {"summary", kBlock},
    {"svg", kBox},
    {"table", kBoundaryBlock},
    {"tbody", kBoundaryBlock},
    {"td", kBoundaryBlock},
    {"template", kHeadBlock},
    {"textarea", kBox},
    {"tfoot", kBoundaryBlock},
    {"th", kBoundaryBlock},
    {"thead", kBoundaryBlock},
    {"title", kHeadMetadata},
    {"tr", kBoundaryBlock},
    {"track", kVoid},
    {"ul", kBlock},
    {"video", kBox},
    {"wbr", kVoidBox},  // a zero-width space in the line
    {"xmp", kBlock},
};

static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const Element& a, const Element& b) { return a.name < b.name; }));

constexpr size_t kLongestName = 10;
static_assert(kLongestName <= 16, "a name's key holds sixteen bytes");

// A name of up to sixteen bytes as two little-endian words, zero past its end.
struct NameKey {
    uint64_t low = 0;
    uint64_t high = 0;
};

constexpr NameKey key_of(const char* name, size_t length) {
    NameKey key;
    for (size_t k = 0; k < length; ++k) {
        uint64_t b = uint64_t{byte(name[k])} << (8 * (k % 8));
        (k < 8 ? key.low : key.high) |= b;
    }
    return key;
}

// The listed names in a table that a perfect hash of their key indexes: a name is looked up
// with one probe and one comparison, whatever it is. One product is enough: the high word holds
// two bytes at most (kLongestName), and the full comparison rejects any other name that lands
// on a listed one's slot. (The multiplier was searched for; the static_assert below keeps it
// collision-free.)
constexpr uint64_t kNameMultiplier = 0xc9d8ca21cd00651d;
constexpr size_t kSlotBits = 9;

constexpr size_t slot_of(NameKey key) {
    return static_cast<size_t>(((key.low ^ key.high) * kNameMultiplier) >> (64 - kSlotBits));
}

// An empty slot has a low word of zero, which no name's key has.
struct NameSlot {
    uint64_t low = 0;
    uint64_t high = 0;
    unsigned traits = 0;
};

constexpr std::array<NameSlot, size_t{1} << kSlotBits> name_slots() {
    std::array<NameSlot, size_t{1} << kSlotBits> slots{};
    for (const Element& element : kElements) {
        NameKey key = key_of(element.name.data(), element.name.size());
        slots[slot_of(key)] = {key.low, key.high, element.traits};
    }
    return slots;
}

constexpr auto kNameSlots = name_slots();

constexpr bool every_name_has_its_slot() {
    for (const Element& element : kElements) {
        NameKey key = key_of(element.name.data(), element.name.size());
        if (kNameSlots[slot_of(key)].low != key.low) return false;
    }
    return true;
}
static_assert(every_name_has_its_slot());

unsigned traits_of(NameKey key) {
    const NameSlot& slot = kNameSlots[slot_of(key)];
    return slot.low == key.low && slot.high == key.high ? slot.traits : 0;
}

#if defined(__SSE2__)
// For each length up to sixteen, the bytes of a name that long.
struct alignas(16) NameBytes {
    unsigned char bytes[16];
};

constexpr std::array<NameBytes, 17> name_bytes() {
    std::array<NameBytes, 17> all{};
    for (size_t length = 0; length <= 16; ++length) {
        for (size_t k = 0; k < length; ++k)
            all[length].bytes[k] = 0xff;
    }
    return all;
}

constexpr std::array<NameBytes, 17> kNameBytes = name_bytes();

// The key of the LENGTH-byte name at NAME (at most sixteen bytes, sixteen readable) in lower
// case: the letters from "A" to "Z" are found as signed bytes (those from 0x80 up are negative),
// and the bytes past the name cleared, all in one vector and without a branch on the length.
NameKey lower_key_of(const char* name, size_t length) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
    __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                  _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    __m128i lower = _mm_or_si128(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
    lower = _mm_and_si128(
        lower, _mm_load_si128(reinterpret_cast<const __m128i*>(kNameBytes[length].bytes)));
    return {static_cast<uint64_t>(_mm_cvtsi128_si64(lower)),
            static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(lower, lower)))};
}
#else
// Each upper-case ASCII letter among the eight bytes of WORD made lower case: the bytes from
// "A" on and those past "Z" are told apart by their top bits after an addition that carries
// into no other byte.
constexpr uint64_t lower_case_word(uint64_t word) {
    constexpr uint64_t kEach = 0x0101010101010101;
    uint64_t ascii = word & (0x7f * kEach);
    uint64_t from_a = ascii + (0x80 - 'A') * kEach;
    uint64_t past_z = ascii + (0x80 - 'Z' - 1) * kEach;
    uint64_t upper = from_a & ~past_z & ~word & (0x80 * kEach);
    return word | (upper >> 2);
}

// The key of the LENGTH-byte name at NAME (at most sixteen bytes, sixteen readable) in lower
// case.
NameKey lower_key_of(const char* name, size_t length) {
    uint64_t low;
    uint64_t high;
    std::memcpy(&low, name, 8);
    std::memcpy(&high, name + 8, 8);
    // Shifts by less than 64, which the language defines.
    uint64_t low_mask = length >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
    uint64_t high_mask = length <= 8 ? 0 : ~uint64_t{0} >> (8 * (16 - length));
    return {lower_case_word(low & low_mask), lower_case_word(high & high_mask)};
}
#endif

}  // namespace

unsigned element_traits(const char* name, size_t length) {
    if (length == 0 || length > kLongestName) return 0;
    return traits_of(key_of(name, length));
}

unsigned element_traits_in_any_case(const char* name, size_t length) {
    return length <= kLongestName ? traits_of(lower_key_of(name, length)) : 0;
}

TagInfo classify_tag(const char* text, size_t avail) {
    if (avail < 2 || text[0] != '<') return {};
    if (text[1] == '!') {
        bool doctype = starts_with_ignoring_case(text + 2, avail - 2, "doctype");
        return doctype ? TagInfo{TagKind::doctype, nullptr, 0, kBoundary} : TagInfo{TagKind::other};
    }
    size_t k = 1;
    TagKind kind = TagKind::opening;
    if (text[k] == '/') {
        kind = TagKind::closing;
        ++k;
    }
    if (k >= avail || !is_ascii_letter(text[k])) {
        return text[1] == '?' ? TagInfo{TagKind::other} : TagInfo{};
    }
    const char* name = text + k;
    // Sixteen bytes at a time where the text goes on: a name's length is up to the text.
    size_t length = find_any<'\0', '/', '>', ' ', '\t', '\n', '\r', '\f'>(name, 0, avail - k);
    TagInfo tag{kind, name, length, 0};
    if (length > kLongestName) return tag;  // no listed element
    // The name copied to where sixteen bytes are readable, for the any-case lookup.
    char padded[16] = {};
    std::memcpy(padded, name, length);
    tag.traits = element_traits_in_any_case(padded, length);
    return tag;
}

bool same_element(const TagInfo& a, const TagInfo& b) {
    return a.name != nullptr && b.name != nullptr && a.name_length == b.name_length &&
           equals_ignoring_case(a.name, a.name_length, std::string_view(b.name, b.name_length));
}

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    for (size_t k = 0; k + word.size() <= text.size(); ++k) {
        if (equals_ignoring_case(text.data() + k, word.size(), word)) return true;
    }
    return false;
}

// True when TEXT[0, END) ends with WORD (lower case), ignoring ASCII letter case in TEXT.
bool ends_with_ignoring_case(const char* text, size_t end, std::string_view word) {
    return end >= word.size() && equals_ignoring_case(text + end - word.size(), word.size(), word);
}

// Whether a white-space value keeps whitespace as written.
bool keeps_whitespace(std::string_view value) {
    for (std::string_view kept : {"pre", "break-spaces", "preserve"}) {
        if (starts_with_ignoring_case(value.data(), value.size(), kept)) return true;
    }
    return false;
}

// Whether a display value makes the element inline-level: any value with an inline outer
// display, in either order of the two-word form (inline-block, inline flex, flex inline,
// -webkit-inline-box), or one whose box takes part in the line it stands in (contents, ruby,
// run-in, math). A browser ignores an invalid value; taking it for inline-level only keeps
// whitespace.
bool makes_inline_level(std::string_view value) {
    for (std::string_view word : {"inline", "contents", "ruby", "run-in", "math"}) {
        if (contains_ignoring_case(value, word)) return true;
    }
    return false;
}

// Notes what the declarations of the inline style STYLE say, found by their colons. A name is
// matched by its end: over-reaching (--my-display) only keeps more as it is.
void note_declarations(const char* style, size_t length, OwnStyle* own) {
    for (const void* hit = std::memchr(style, ':', length); hit != nullptr;) {
        size_t colon = static_cast<size_t>(static_cast<const char*>(hit) - style);
        size_t name_end = colon;
        while (name_end > 0 && is_space(style[name_end - 1]))
            --name_end;
        size_t value_start = skip_spaces(style, colon + 1, length);
        const void* semicolon = std::memchr(style + value_start, ';', length - value_start);
        size_t value_end = semicolon == nullptr
                               ? length
                               : static_cast<size_t>(static_cast<const char*>(semicolon) - style);
        std::string_view value(style + value_start, value_end - value_start);
        if (ends_with_ignoring_case(style, name_end, "white-space") ||
            ends_with_ignoring_case(style, name_end, "white-space-collapse")) {
            own->preserves_whitespace |= keeps_whitespace(value);
        } else if (ends_with_ignoring_case(style, name_end, "display")) {
            own->inline_level |= makes_inline_level(value);
        }
        hit = std::memchr(style + colon + 1, ':', length - colon - 1);
    }
}

// Whether TAG may carry an attribute that own_style reads: a style attribute has a "y" and each
// declaration a ":", xml:space an "l:". One scan finds both bytes, sixteen at a time where
// READABLE allows.
bool may_have_own_style(const char* tag, size_t length, size_t readable) {
    bool has_y = false;
    bool has_colon = false;
    size_t k = 0;
#if defined(__SSE2__)
    __m128i ys = _mm_setzero_si128();
    __m128i colons = _mm_setzero_si128();
    for (; k + 16 <= length; k += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tag + k));
        ys = _mm_or_si128(ys, _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('y')),
                                           _mm_cmpeq_epi8(chunk, _mm_set1_epi8('Y'))));
        colons = _mm_or_si128(colons, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(':')));
    }
    has_y = _mm_movemask_epi8(ys) != 0;
    has_colon = _mm_movemask_epi8(colons) != 0;
    if (k < length && k + 16 <= readable) {  // the tail, in one more load past the tag
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tag + k));
        __m128i y = _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('y')),
                                 _mm_cmpeq_epi8(chunk, _mm_set1_epi8('Y')));
        unsigned in_tag = (1u << (length - k)) - 1;
        has_y |= (static_cast<unsigned>(_mm_movemask_epi8(y)) & in_tag) != 0;
        __m128i colon = _mm_cmpeq_epi8(chunk, _mm_set1_epi8(':'));
        has_colon |= (static_cast<unsigned>(_mm_movemask_epi8(colon)) & in_tag) != 0;
        k = length;
    }
#endif
    for (; k < length; ++k) {
        has_y |= ascii_lower(tag[k]) == 'y';
        has_colon |= tag[k] == ':';
    }
    if (!has_colon || has_y) return has_colon;
    for (size_t colon = find_any_within<':'>(tag, 0, length, readable); colon < length;
         colon = find_any_within<':'>(tag, colon + 1, length, readable)) {
        if (ascii_lower(tag[colon - 1]) == 'l') return true;
    }
    return false;
}

void note_attribute(std::string_view name, const char* value, size_t value_length,
                    OwnStyle* style) {
    if (equals_ignoring_case(name.data(), name.size(), "style")) {
        note_declarations(value, value_length, style);
    } else if (equals_ignoring_case(name.data(), name.size(), "xml:space")) {
        style->preserves_whitespace |= starts_with_ignoring_case(value, value_length, "preserve");
    }
}

}  // namespace

// Kept out of line, so that the tags settled by may_have_own_style pay for none of its set-up.
__attribute__((noinline)) OwnStyle read_own_style(const char* tag, size_t length) {
    OwnStyle style;
    for_each_attribute(tag, length, [&style](std::string_view name, std::string_view value) {
        note_attribute(name, value.data(), value.size(), &style);
    });
    return style;
}

OwnStyle own_style(const char* tag, size_t length, size_t readable) {
    return may_have_own_style(tag, length, readable) ? read_own_style(tag, length) : OwnStyle{};
}

namespace {

// The start tags that end foreign content, sorted.
constexpr std::string_view kBreakoutElements[] = {
    "b",    "big", "blockquote", "body",    "br",    "center", "code",   "dd",
    "desc", "div", "dl",         "dt",      "em",    "embed",  "font",   "foreignobject",
    "h1",   "h2",  "h3",         "h4",      "h5",    "h6",     "head",   "hr",
    "i",    "img", "li",         "listing", "menu",  "meta",   "nobr",   "ol",
    "p",    "pre", "ruby",       "s",       "small", "span",   "strike", "strong",
    "sub",  "sup", "table",      "tt",      "u",     "ul",     "var",
};

}  // namespace

bool leaves_foreign_content(const TagInfo& tag) {
    std::string_view name(tag.name, tag.name_length);
    if (tag.kind == TagKind::closing) {
        return equals_ignoring_case(name.data(), name.size(), "p") ||
               equals_ignoring_case(name.data(), name.size(), "br");
    }
    if (tag.kind != TagKind::opening) return false;
    for (std::string_view breakout : kBreakoutElements) {
        if (equals_ignoring_case(name.data(), name.size(), breakout)) return true;
    }
    return false;
}

}  // namespace dorvane
