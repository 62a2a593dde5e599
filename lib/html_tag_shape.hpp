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

// The bitmaps of two blocks, the second's in the high half.
__extension__ typedef unsigned __int128 DoubleMask;

// Bit K set when an odd number of the bits up to K are: inside a quoted value from its opening
// quote up to (not including) its closing one.
template <class Mask>
constexpr Mask prefix_xor(Mask bits) {
    for (unsigned shift = 1; shift < 8 * sizeof(Mask); shift *= 2)
        bits ^= bits << shift;
    return bits;
}

inline size_t lowest_bit(uint64_t bits) {
    return static_cast<size_t>(__builtin_ctzll(bits));
}

inline size_t lowest_bit(DoubleMask bits) {
    auto low = static_cast<uint64_t>(bits);
    return low != 0 ? lowest_bit(low) : 64 + lowest_bit(static_cast<uint64_t>(bits >> 64));
}

// The quoted values of the tag as a browser reads them, and the ">" that ends it (the first
// outside them), unless the pairing of quotes cannot be read from the bits: one kind of quote
// must pair up by itself, with every quote of the other kind before the tag's end inside its
// values. (What follows the tag in the block is no concern: text may hold any quotes.)
template <class Mask>
struct Quoting {
    Mask quoted = 0;   // from each opening quote up to its closing one
    Mask quotes = 0;   // the quotes that open and close values
    Mask end_bit = 0;  // the tag's ">"
    bool settled = false;
};

template <class Mask>
Quoting<Mask> quoting_by(Mask pairing, Mask others, Mask closers) {
    Mask quoted = prefix_xor(pairing);
    Mask outside = closers & ~quoted;
    Mask end_bit = outside & (~outside + 1);
    bool settled = end_bit != 0 && (others & ~quoted & (end_bit - 1)) == 0;
    return {quoted, pairing, end_bit, settled};
}

template <class Mask>
Quoting<Mask> quoting_of(Mask doubles, Mask singles, Mask closers) {
    Quoting<Mask> by_doubles = quoting_by(doubles, singles, closers);
    return by_doubles.settled ? by_doubles : quoting_by(singles, doubles, closers);
}

// True when every quote in OPENING opens a value as a browser reads the tag: it follows "=",
// that "=" is the first since the last whitespace or closing quote (a second one is part of an
// unquoted value), and no "=" is followed by whitespace (after which a value is still expected,
// so the next "=" would not expect one).
template <class Mask>
bool quotes_open_values(Mask opening, Mask equals, Mask breaks, Mask tag_space) {
    if ((opening & ~(equals << 1)) != 0) return false;
    if ((equals & (tag_space >> 1)) != 0) return false;
    // Adding each "=" to the bits that are no break carries through the stretch that follows it
    // to the next break: an "=" reached by the carry of an earlier one comes out clear.
    Mask unbroken = ~breaks;
    Mask later_equals = equals & ~((unbroken + equals) ^ unbroken);
    return (later_equals & (opening >> 1)) == 0;
}

}  // namespace tag_shape

// The shape of the tag whose "<" is bit 0 of the bitmaps OF (one per TagClass), each a MASK
// of 64 or 128 bits: a tag that outgrows one block is read from two.
// (Inlined where it is called: the calls are the markup pass's, once per tag.)
template <class Mask>
[[gnu::always_inline]] inline TagShape shape_of_bits(const Mask* of) {
    using namespace kernels;
    using namespace tag_shape;
    Quoting<Mask> quoting = quoting_of(of[kTagDoubleQuote], of[kTagSingleQuote], of[kTagCloser]);
    if (!quoting.settled) return {};
    Mask end_bit = quoting.end_bit;
    Mask in_tag = end_bit - 1;  // before the ">"
    Mask tag_space = of[kTagSpace] | of[kTagOtherSpace] | of[kTagFormFeed];
    Mask quotes = quoting.quotes & in_tag;
    Mask opening = quotes & quoting.quoted;
    Mask equals = of[kTagEquals] & ~quoting.quoted & in_tag;
    if (!quotes_open_values(opening, equals, tag_space | (quotes & ~opening), tag_space)) return {};

    TagShape shape;
    shape.end = lowest_bit(end_bit);
    // The name starts at bit 1 or, after "</", at bit 2; a name that ended at once is no name.
    Mask name_stops = of[kTagNul] | of[kTagSlash] | of[kTagCloser] | tag_space;
    Mask name_ends = (name_stops & ~Mask{3} & in_tag) | end_bit;
    shape.name_end = lowest_bit(name_ends);
    // tag_is_normal (html.cpp): only spaces, each between two bytes that are no whitespace, ">"
    // or "/".
    Mask whitespace = of[kTagSpace] | of[kTagOtherSpace];
    Mask spaces = of[kTagSpace] & in_tag;
    Mask unkept =
        (whitespace << 1) | (whitespace >> 1) | (of[kTagCloser] >> 1) | (of[kTagSlash] >> 1);
    shape.normal = (of[kTagOtherSpace] & in_tag) == 0 && (spaces & unkept) == 0;
    Mask colons = of[kTagColon] & in_tag;
    shape.may_have_own_style =
        colons != 0 && ((of[kTagLetterY] & in_tag) != 0 || (colons & (of[kTagLetterL] << 1)) != 0);
    return shape;
}

// The shape of the tag whose "<" is bit 0 of BITS.
inline TagShape shape_of_tag(const kernels::TagBits& bits) {
    return shape_of_bits(bits.of);
}

// The shape of a tag too long for the block FIRST, from it and the block SECOND that follows.
inline TagShape shape_of_tag(const kernels::TagBits& first, const kernels::TagBits& second) {
    tag_shape::DoubleMask of[kernels::kTagClasses];
    for (unsigned k = 0; k < kernels::kTagClasses; ++k)
        of[k] = first.of[k] | tag_shape::DoubleMask{second.of[k]} << 64;
    return shape_of_bits(of);
}

}  // namespace dorvane
