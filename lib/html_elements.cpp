#include "html_elements.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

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

// Sorted by name. Elements not listed are inline.
constexpr Element kElements[] = {
    {"address", kBlock},
    {"area", kVoid},
    {"article", kBlock},
    {"aside", kBlock},
    {"audio", kBox},
    {"base", kBoundaryBlock | kVoid},
    {"blockquote", kBlock},
    {"body", kBoundaryBlock},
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
    {"head", kBoundaryBlock},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kBlock | kVoid},
    {"html", kBoundaryBlock},
    {"iframe", kBox},
    {"img", kVoidBox},
    {"input", kVoidBox},
    {"legend", kBlock},
    {"li", kBlock},
    {"link", kBoundaryBlock | kVoid},
    {"listing", kBlock},
    {"main", kBlock},
    {"menu", kBlock},
    {"meta", kBoundaryBlock | kVoid},
    {"meter", kBox},
    {"nav", kBlock},
    {"noframes", kBlock},
    {"noscript", kBlock},
    {"object", kBox},
    {"ol", kBlock},
    {"optgroup", kBlock},
    {"option", kBlock},
    {"p", kBlock},
    {"param", kVoid},
    {"plaintext", kBlock},
    {"pre", kBlock},
    {"progress", kBox},
    {"script", kBlock},
    {"search", kBlock},
    {"section", kBlock},
    {"select", kBox},
    {"source", kVoid},
    {"style", kBlock},
    {"summary", kBlock},
    {"svg", kBox},
    {"table", kBoundaryBlock},
    {"tbody", kBoundaryBlock},
    {"td", kBoundaryBlock},
    {"template", kBlock},
    {"textarea", kBox},
    {"tfoot", kBoundaryBlock},
    {"th", kBoundaryBlock},
    {"thead", kBoundaryBlock},
    {"title", kBoundaryBlock},
    {"tr", kBoundaryBlock},
    {"track", kVoid},
    {"ul", kBlock},
    {"video", kBox},
    {"wbr", kVoid},
    {"xmp", kBlock},
};

static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const Element& a, const Element& b) { return a.name < b.name; }));

constexpr size_t kLongestName = 10;

// Where the names that start with each letter lie in kElements: a lookup compares a handful of
// names instead of searching the whole table.
// The listed names in an open-addressing hash table: a name is looked up with one probe or a
// few, where a scan of the names sharing its first letter took one comparison per name (and a
// mispredicted branch at the one that matched).
constexpr size_t kSlots = 256;

constexpr size_t slot_of(const char* name, size_t length) {
    return (byte(name[0]) * 7u + byte(name[length - 1]) * 131u + length * 31u) % kSlots;
}

// Each slot holds 1 + the index of its element in kElements, or 0 when empty.
constexpr std::array<unsigned char, kSlots> element_slots() {
    std::array<unsigned char, kSlots> slots{};
    for (size_t e = 0; e < std::size(kElements); ++e) {
        size_t slot = slot_of(kElements[e].name.data(), kElements[e].name.size());
        while (slots[slot] != 0)
            slot = (slot + 1) % kSlots;
        slots[slot] = static_cast<unsigned char>(e + 1);
    }
    return slots;
}

constexpr std::array<unsigned char, kSlots> kElementSlots = element_slots();

bool same_bytes(const char* a, const char* b, size_t length) {
    for (size_t k = 0; k < length; ++k) {
        if (a[k] != b[k]) return false;
    }
    return true;
}

bool ends_tag_name(char c) {
    return c == '\0' || c == '/' || c == '>' || is_space(c);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

unsigned element_traits(const char* name, size_t length) {
    if (length == 0 || length > kLongestName) return 0;
    for (size_t slot = slot_of(name, length); kElementSlots[slot] != 0;
         slot = (slot + 1) % kSlots) {
        const Element& element = kElements[kElementSlots[slot] - 1];
        // The names are a few bytes long: a byte loop beats a call to memcmp.
        if (element.name.size() == length && same_bytes(name, element.name.data(), length)) {
            return element.traits;
        }
    }
    return 0;
}

TagInfo classify_tag(const char* text, size_t avail) {
    if (avail < 2 || text[0] != '<') return {};
    if (text[1] == '!') {
        bool doctype = starts_with_ignoring_case(text + 2, avail - 2, "doctype");
        return doctype ? TagInfo{TagKind::doctype, kBoundary} : TagInfo{TagKind::other, 0};
    }
    size_t k = 1;
    TagKind kind = TagKind::opening;
    if (text[k] == '/') {
        kind = TagKind::closing;
        ++k;
    }
    if (k >= avail || !is_ascii_letter(text[k])) {
        return text[1] == '?' ? TagInfo{TagKind::other, 0} : TagInfo{};
    }
    const char* name = text + k;
    // Sixteen bytes at a time where the text goes on: a name's length is up to the text.
    size_t length = find_any<'\0', '/', '>', ' ', '\t', '\n', '\r'>(name, 0, avail - k);
    TagInfo tag{kind, 0, name, length};
    if (length <= kLongestName) {  // a longer name is no listed element
        char lower[kLongestName];
        for (size_t j = 0; j < length; ++j)
            lower[j] = ascii_lower(name[j]);
        tag.traits = element_traits(lower, length);
    }
    return tag;
}

bool same_element(TagInfo a, TagInfo b) {
    return a.name != nullptr && b.name != nullptr && a.name_length == b.name_length &&
           equals_ignoring_case(a.name, a.name_length, std::string_view(b.name, b.name_length));
}

namespace {

// Whether a white-space declaration in an inline style keeps whitespace as written.
bool declares_preserved_whitespace(const char* style, size_t length) {
    constexpr std::string_view kProperty = "white-space";
    for (size_t k = 0; k + kProperty.size() <= length; ++k) {
        if (!starts_with_ignoring_case(style + k, length - k, kProperty)) continue;
        size_t j = k + kProperty.size();
        if (starts_with_ignoring_case(style + j, length - j, "-collapse")) j += 9;
        j = skip_spaces(style, j, length);
        if (j >= length || style[j] != ':') continue;
        j = skip_spaces(style, j + 1, length);
        for (std::string_view value : {"pre", "break-spaces", "preserve"}) {
            if (starts_with_ignoring_case(style + j, length - j, value)) return true;
        }
    }
    return false;
}

bool ends_attribute_name(char c) {
    return c == '=' || c == '>' || c == '/' || is_space(c);
}

}  // namespace

bool style_preserves_whitespace(const char* tag, size_t length, size_t readable) {
    // Most tags have no style attribute, and every "style" has a "y": one fast scan settles them.
    // Of the rest, those without a ":" hold no declaration at all.
    if (find_any_within<'y', 'Y'>(tag, 0, length, readable) == length) return false;
    if (find_any_within<':'>(tag, 0, length, readable) == length) return false;
    size_t k = 1;
    while (k < length && !ends_tag_name(tag[k]))
        ++k;  // the tag's own name
    while (k < length) {
        while (k < length && (is_space(tag[k]) || tag[k] == '/'))
            ++k;
        size_t name_start = k;
        while (k < length && !ends_attribute_name(tag[k]))
            ++k;
        size_t name_length = k - name_start;
        if (name_length == 0) break;  // the closing ">"
        k = skip_spaces(tag, k, length);
        if (k >= length || tag[k] != '=') continue;
        k = skip_spaces(tag, k + 1, length);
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
            while (value_end < length && !is_space(tag[value_end]) && tag[value_end] != '>') {
                ++value_end;
            }
            k = value_end;
        }
        bool is_style = equals_ignoring_case(tag + name_start, name_length, "style");
        if (is_style && declares_preserved_whitespace(tag + value_start, value_end - value_start)) {
            return true;
        }
    }
    return false;
}

bool whitespace_between_is_invisible(TagInfo before, TagInfo after) {
    bool opens_block = before.kind == TagKind::opening && (before.traits & kNotInline) != 0;
    bool closes_block = after.kind == TagKind::closing && (after.traits & kNotInline) != 0;
    bool at_boundary = ((before.traits | after.traits) & kBoundary) != 0;
    return opens_block || closes_block || at_boundary;
}

}  // namespace dorvane
