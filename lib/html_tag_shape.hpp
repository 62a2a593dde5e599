// A tag read from the bitmaps of its block: where it ends, where its name ends, whether its
// whitespace is normal already and whether it may carry a style of its own, all at once and
// without a branch per attribute. Only the tags this reading is sure of are settled; the others
// (longer than a block, or with quoting it cannot follow, such as a quote inside an unquoted
// value) are left to the byte-at-a-time reading, which gives the same answers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/tag_bits.hpp"

namespace dorvane {

struct TagShape {
    size_t end = 0;       // the offset of the ">" that ends the tag; 0 when unsettled
    size_t name_end = 0;  // the offset of the byte that ends its name
    bool normal = false;  // every whitespace byte is a single space the normaliser keeps
    bool may_have_own_style = false;  // may_have_own_style would say so (html_elements.cpp)
};

namespace tag_shape {

// Bit K set when an odd number of the bits up to K are: inside a quoted value from its opening
// quote up to (not including) its closing one.
inline constexpr uint64_t prefix_xor(uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    return bits ^ (bits << 32);
}

// The quoted values of the block as a browser reads them, unless the pairing of quotes cannot be
// read from the bits: one kind of quote must pair up by itself, with every quote of the other
// kind inside its values.
struct Quoting {
    uint64_t quoted = 0;  // from each opening quote up to its closing one
    uint64_t quotes = 0;  // the quotes that open and close values
    bool settled = false;
};

inline Quoting quoting_of(uint64_t doubles, uint64_t singles) {
    uint64_t in_doubles = prefix_xor(doubles);
    uint64_t in_singles = prefix_xor(singles);
    if ((singles & ~in_doubles) == 0) return {in_doubles, doubles, true};
    if ((doubles & ~in_singles) == 0) return {in_singles, singles, true};
    return {};
}

// True when every quote in OPENING opens a value as a browser reads the tag: it follows "=",
// that "=" is the first since the last whitespace or closing quote (a second one is part of an
// unquoted value), and no "=" is followed by whitespace (after which a value is still expected,
// so the next "=" would not expect one).
inline bool quotes_open_values(uint64_t opening, uint64_t equals, uint64_t breaks,
                               uint64_t tag_space) {
    if ((opening & ~(equals << 1)) != 0) return false;
    if ((equals & (tag_space >> 1)) != 0) return false;
    // Adding each "=" to the bits that are no break carries through the stretch that follows it
    // to the next break: an "=" reached by the carry of an earlier one comes out clear.
    uint64_t unbroken = ~breaks;
    uint64_t later_equals = equals & ~((unbroken + equals) ^ unbroken);
    return (later_equals & (opening >> 1)) == 0;
}

}  // namespace tag_shape

// The shape of the tag whose "<" is bit 0 of BITS.
inline TagShape shape_of_tag(const kernels::TagBits& bits) {
    using namespace kernels;
    using namespace tag_shape;
    const uint64_t* of = bits.of;
    Quoting quoting = quoting_of(of[kDoubleQuote], of[kSingleQuote]);
    uint64_t closers = of[kCloser] & ~quoting.quoted;
    if (!quoting.settled || closers == 0) return {};
    uint64_t end_bit = closers & (~closers + 1);
    uint64_t in_tag = end_bit - 1;  // before the ">"
    uint64_t tag_space = of[kSpace] | of[kOtherSpace] | of[kFormFeed];
    uint64_t quotes = quoting.quotes & in_tag;
    uint64_t opening = quotes & quoting.quoted;
    uint64_t equals = of[kEquals] & ~quoting.quoted & in_tag;
    if (!quotes_open_values(opening, equals, tag_space | (quotes & ~opening), tag_space)) return {};

    TagShape shape;
    shape.end = static_cast<size_t>(__builtin_ctzll(end_bit));
    // The name starts at bit 1 or, after "</", at bit 2; a name that ended at once is no name.
    uint64_t name_stops = of[kNul] | of[kSlash] | of[kCloser] | tag_space;
    uint64_t name_ends = (name_stops & ~uint64_t{3} & in_tag) | end_bit;
    shape.name_end = static_cast<size_t>(__builtin_ctzll(name_ends));
    // tag_is_normal (html.cpp): only spaces, each between two bytes that are no whitespace, ">"
    // or "/".
    uint64_t whitespace = of[kSpace] | of[kOtherSpace];
    uint64_t spaces = of[kSpace] & in_tag;
    uint64_t unkept =
        (whitespace << 1) | (whitespace >> 1) | (of[kCloser] >> 1) | (of[kSlash] >> 1);
    shape.normal = (of[kOtherSpace] & in_tag) == 0 && (spaces & unkept) == 0;
    uint64_t colons = of[kColon] & in_tag;
    shape.may_have_own_style =
        colons != 0 && ((of[kLetterY] & in_tag) != 0 || (colons & (of[kLetterL] << 1)) != 0);
    return shape;
}

}  // namespace dorvane
