#include "html_elements.hpp"

#include <algorithm>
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

// Sorted by name. Elements not listed are inline.
constexpr Element kElements[] = {
    {"address", kBlock},
    {"article", kBlock},
    {"aside", kBlock},
    {"audio", kBox},
    {"base", kBoundaryBlock},
    {"blockquote", kBlock},
    {"body", kBoundaryBlock},
    {"br", kBoundaryBlock},
    {"button", kBox},
    {"canvas", kBox},
    {"caption", kBoundaryBlock},
    {"center", kBlock},
    {"col", kBoundaryBlock},
    {"colgroup", kBoundaryBlock},
    {"datalist", kBlock},
    {"dd", kBlock},
    {"details", kBlock},
    {"dialog", kBlock},
    {"dir", kBlock},
    {"div", kBlock},
    {"dl", kBlock},
    {"dt", kBlock},
    {"embed", kBox},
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
    {"hr", kBlock},
    {"html", kBoundaryBlock},
    {"iframe", kBox},
    {"img", kBox},
    {"input", kBox},
    {"legend", kBlock},
    {"li", kBlock},
    {"link", kBoundaryBlock},
    {"listing", kBlock},
    {"main", kBlock},
    {"menu", kBlock},
    {"meta", kBoundaryBlock},
    {"meter", kBox},
    {"nav", kBlock},
    {"noframes", kBlock},
    {"noscript", kBlock},
    {"object", kBox},
    {"ol", kBlock},
    {"optgroup", kBlock},
    {"option", kBlock},
    {"p", kBlock},
    {"plaintext", kBlock},
    {"pre", kBlock},
    {"progress", kBox},
    {"script", kBlock},
    {"search", kBlock},
    {"section", kBlock},
    {"select", kBox},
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
    {"ul", kBlock},
    {"video", kBox},
    {"xmp", kBlock},
};

static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const Element& a, const Element& b) { return a.name < b.name; }));

constexpr size_t kLongestName = 10;

bool ends_tag_name(char c) {
    return c == '\0' || c == '/' || c == '>' || is_space(c);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

unsigned element_traits(const char* name, size_t length) {
    std::string_view wanted(name, length);
    const Element* found =
        std::lower_bound(std::begin(kElements), std::end(kElements), wanted,
                         [](const Element& e, std::string_view n) { return e.name < n; });
    return (found != std::end(kElements) && found->name == wanted) ? found->traits : 0;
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
    char name[kLongestName];
    size_t length = 0;
    for (; k < avail && !ends_tag_name(text[k]); ++k, ++length) {
        if (length == kLongestName) return {kind, 0};  // longer than any listed element
        name[length] = ascii_lower(text[k]);
    }
    return {kind, element_traits(name, length)};
}

bool whitespace_between_is_invisible(TagInfo before, TagInfo after) {
    bool opens_block = before.kind == TagKind::opening && (before.traits & kNotInline) != 0;
    bool closes_block = after.kind == TagKind::closing && (after.traits & kNotInline) != 0;
    bool at_boundary = ((before.traits | after.traits) & kBoundary) != 0;
    return opens_block || closes_block || at_boundary;
}

}  // namespace dorvane
