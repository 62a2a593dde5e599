/*
 * Turns the bytes of a tag into facts about layout, and from those decides whether whitespace
 * beside it shows. classify_tag reads the kind and name and looks up the traits in a sorted table;
 * the TagInfo it returns is what same_element, leaves_foreign_content and
 * whitespace_between_is_invisible work on. own_style is a separate path that walks the attributes
 * of one tag for inline declarations that change how whitespace or display behaves. The results
 * hold no copies of names, so the text must outlive each TagInfo.
 */
#include "html_elements.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "html_content.hpp"
#include "text.hpp"

namespace dorvane::reference {
namespace {

struct Element {
    std::string_view name;
    unsigned traits;
};

// kNotInline alone hides whitespace only just inside the element, after its opening tag or before
// its closing one. Adding kBoundary hides it on both sides of either tag; see
// whitespace_between_is_invisible.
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
    {"wbr", kVoidBox},
    {"xmp", kBlock},
};

// The binary search in element_traits could miss an entry that is out of order, so a misplaced one
// stops the build.
static_assert(std::is_sorted(std::begin(kElements), std::end(kElements),
                             [](const Element& a, const Element& b) { return a.name < b.name; }));

// The length of "blockquote" and "figcaption". It sizes the buffer in classify_tag and cuts off
// the lookup, so it must grow with any longer name added to the table.
constexpr size_t kLongestName = 10;

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// The comparison is exact, so the name must already be in lower case. An unlisted name gives 0,
// which means inline.
unsigned element_traits(const char* name, size_t length) {
    std::string_view wanted(name, length);
    const Element* found =
        std::lower_bound(std::begin(kElements), std::end(kElements), wanted,
                         [](const Element& e, std::string_view n) { return e.name < n; });
    // lower_bound gives the first entry not less than the name, which need not be equal: "bq"
    // lands on "br".
    return (found != std::end(kElements) && found->name == wanted) ? found->traits : 0;
}

// For "</DIV>" the kind is closing, the name starts at offset 2 with length 3, and the traits are
// those of "div". The name keeps the letter case of the text; only the copy used for the lookup is
// lowered.
TagInfo classify_tag(const char* text, size_t avail) {
    if (avail < 2 || text[0] != '<') return {};
    if (text[1] == '!') {
        // Only the prefix is tested. Comments and other "<!" constructs become other, with no
        // traits.
        bool doctype = starts_with_ignoring_case(text + 2, avail - 2, "doctype");
        return doctype ? TagInfo{TagKind::doctype, kBoundary} : TagInfo{TagKind::other, 0};
    }
    size_t k = 1;
    TagKind kind = TagKind::opening;
    if (text[k] == '/') {
        kind = TagKind::closing;
        ++k;
    }
    // Without a letter here there is no tag name: "<3" or a lone "</" gives an empty TagInfo,
    // while "<?" counts as other.
    if (k >= avail || !is_ascii_letter(text[k])) {
        return text[1] == '?' ? TagInfo{TagKind::other, 0} : TagInfo{};
    }
    const char* name = text + k;
    size_t length = 0;
    while (k + length < avail && !ends_tag_name(name[length]))
        ++length;
    TagInfo tag{kind, 0, name, length};
    if (length <= kLongestName) {  // a longer name is no listed element
        char lower[kLongestName];
        for (size_t j = 0; j < length; ++j)
            lower[j] = ascii_lower(name[j]);
        tag.traits = element_traits(lower, length);
    }
    return tag;
}

// Tags without a name equal nothing, not even each other. The kinds are not compared, so an
// opening tag can pair with a closing one.
bool same_element(TagInfo a, TagInfo b) {
    return a.name != nullptr && b.name != nullptr && a.name_length == b.name_length &&
           equals_ignoring_case(a.name, a.name_length, std::string_view(b.name, b.name_length));
}

namespace {

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    // Adding on the left avoids an unsigned wrap when the word is longer than the text.
    for (size_t k = 0; k + word.size() <= text.size(); ++k) {
        if (starts_with_ignoring_case(text.data() + k, text.size() - k, word)) return true;
    }
    return false;
}

// The values of the declarations named NAME (or ending in NAME) in the inline style STYLE.
std::vector<std::string_view> declaration_values(std::string_view style, std::string_view name) {
    // In "display : block;color:red" the name ends at 7, the colon is at 8, the value starts at 10
    // and the semicolon is at 15, which yields "block". The views point into the style.
    std::vector<std::string_view> values;
    for (size_t k = 0; k < style.size(); ++k) {
        if (!starts_with_ignoring_case(style.data() + k, style.size() - k, name)) continue;
        size_t j = skip_spaces(style.data(), k + name.size(), style.size());
        if (j >= style.size() || style[j] != ':') continue;
        j = skip_spaces(style.data(), j + 1, style.size());
        size_t value_end = style.find(';', j);
        values.push_back(
            style.substr(j, value_end == std::string_view::npos ? value_end : value_end - j));
    }
    return values;
}

bool declares_preserved_whitespace(std::string_view style) {
    // Both names are needed: in "white-space-collapse" the shorter one is followed by a dash
    // instead of a colon, so it does not match there.
    for (std::string_view name : {"white-space", "white-space-collapse"}) {
        for (std::string_view value : declaration_values(style, name)) {
            // These are prefixes, so "pre" also covers "pre-wrap" and "pre-line".
            for (std::string_view kept : {"pre", "break-spaces", "preserve"}) {
                if (starts_with_ignoring_case(value.data(), value.size(), kept)) return true;
            }
        }
    }
    return false;
}

// The words may stand anywhere in the value, as in "inline-block" or "block ruby". One matching
// declaration is enough, even if a later one overrides it.
bool declares_inline_display(std::string_view style) {
    for (std::string_view value : declaration_values(style, "display")) {
        for (std::string_view word : {"inline", "contents", "ruby", "run-in", "math"}) {
            if (contains_ignoring_case(value, word)) return true;
        }
    }
    return false;
}

bool ends_attribute_name(char c) {
    return c == '=' || c == '>' || c == '/' || is_tag_space(c);
}

// Unlike skip_spaces, this also passes a form feed, which separates attributes in a tag.
size_t skip_tag_spaces(const char* tag, size_t k, size_t end) {
    while (k < end && is_tag_space(tag[k]))
        ++k;
    return k;
}

}  // namespace

// The tag must start at its "<". In "<p style="display:inline">" the attribute name spans 3 to 8,
// the value 10 to 24, and the walk resumes at 25, where the ">" ends it.
OwnStyle own_style(const char* tag, size_t length) {
    OwnStyle style;
    size_t k = 1;
    while (k < length && !ends_tag_name(tag[k]))
        ++k;  // the tag's own name
    while (k < length) {
        while (k < length && (is_tag_space(tag[k]) || tag[k] == '/'))
            ++k;
        size_t name_start = k;
        while (k < length && !ends_attribute_name(tag[k]))
            ++k;
        size_t name_length = k - name_start;
        // Past this point each turn has consumed at least one name byte, so the loop always
        // advances.
        if (name_length == 0) break;  // the closing ">"
        k = skip_tag_spaces(tag, k, length);
        // An attribute without a value; k already stands at whatever follows it.
        if (k >= length || tag[k] != '=') continue;
        k = skip_tag_spaces(tag, k + 1, length);
        size_t value_start = k;
        size_t value_end = k;
        if (k < length && is_quote(tag[k])) {
            const void* close = std::memchr(tag + k + 1, tag[k], length - k - 1);
            value_start = k + 1;
            // An unclosed quote takes the rest of the tag as its value. k then passes length,
            // which ends the loop.
            value_end = close == nullptr
                            ? length
                            : static_cast<size_t>(static_cast<const char*>(close) - tag);
            k = value_end + 1;
        } else {
            // A slash does not end an unquoted value, so a path such as "/a/b" stays whole.
            while (value_end < length && !is_tag_space(tag[value_end]) && tag[value_end] != '>') {
                ++value_end;
            }
            k = value_end;
        }
        std::string_view value(tag + value_start, value_end - value_start);
        if (equals_ignoring_case(tag + name_start, name_length, "style")) {
            // Results accumulate, so a later attribute can set a flag but not clear one.
            style.preserves_whitespace |= declares_preserved_whitespace(value);
            style.inline_level |= declares_inline_display(value);
        } else if (equals_ignoring_case(tag + name_start, name_length, "xml:space")) {
            style.preserves_whitespace |=
                starts_with_ignoring_case(value.data(), value.size(), "preserve");
        }
    }
    return style;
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

// Of the closing tags only "</p>" and "</br>" count. Attributes are not considered, so every
// opening font tag does.
bool leaves_foreign_content(TagInfo tag) {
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

// "<div> <b>" gives true, but "</div> <b>" gives false because div has no kBoundary; "</td> <b>"
// gives true because td has it.
bool whitespace_between_is_invisible(TagInfo before, TagInfo after) {
    bool opens_block = before.kind == TagKind::opening && (before.traits & kNotInline) != 0;
    bool closes_block = after.kind == TagKind::closing && (after.traits & kNotInline) != 0;
    bool at_boundary = ((before.traits | after.traits) & kBoundary) != 0;
    return opens_block || closes_block || at_boundary;
}

}  // namespace dorvane::reference
