// A tag read from the bitmaps of its block: where it ends, where its name ends, whether its
// whitespace is normal already and whether it may carry a style of its own, all at once and
// without a branch per attribute. Only the tags this reading is sure of are settled; the others
// (longer than two blocks, or with quoting it cannot follow, such as a quote inside an unquoted
// value) are left to the byte-at-a-time reading, which gives the same answers.
// Written once for every instruction set: classify.hpp includes it inside each kernel's
// anonymous namespace, after the block classifier. (No #pragma once, as for classify.hpp.)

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

#if defined(__PCLMUL__) || defined(DORVANE_TAG_SHAPE_PCLMUL)
// The same as one carry-less product with all ones, where the kernel has it: bit K of the
// product is the parity of bits 0 to K. (A 6-step chain of shifts becomes one instruction.)
inline uint64_t prefix_xor(uint64_t bits) {
    __m128i product =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(bits)), _mm_set1_epi8(-1), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

inline DoubleMask prefix_xor(DoubleMask bits) {
    uint64_t low = prefix_xor(static_cast<uint64_t>(bits));
    uint64_t high = prefix_xor(static_cast<uint64_t>(bits >> 64)) ^ (0 - (low >> 63));
    return low | DoubleMask{high} << 64;
}
#endif

inline unsigned lowest_bit(uint64_t bits) {
    return static_cast<unsigned>(__builtin_ctzll(bits));
}

inline unsigned lowest_bit(DoubleMask bits) {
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
template <class Mask>
[[gnu::always_inline]] inline dorvane::kernels::TagShape shape_of_bits(const Mask* of) {
    using namespace dorvane::kernels;
    using namespace tag_shape;
    // Most tags hold no quote before their first ">", which then ends them: that is settled
    // without the pairing of quotes, whose reading is a long chain of steps that the pass would
    // otherwise wait for before it goes on after the tag.
    Mask first_closer = of[kTagCloser] & (0 - of[kTagCloser]);
    Mask all_quotes = of[kTagDoubleQuote] | of[kTagSingleQuote];
    Quoting<Mask> quoting{0, 0, first_closer, true};
    if (first_closer == 0 || (all_quotes & (first_closer - 1)) != 0) {
        quoting = quoting_of(of[kTagDoubleQuote], of[kTagSingleQuote], of[kTagCloser]);
        if (!quoting.settled) return {};
    }
    Mask end_bit = quoting.end_bit;
    Mask in_tag = end_bit - 1;  // before the ">"
    Mask tag_space = of[kTagSpace] | of[kTagOtherSpace] | of[kTagFormFeed];
    Mask quotes = quoting.quotes & in_tag;
    Mask opening = quotes & quoting.quoted;
    Mask equals = of[kTagEquals] & ~quoting.quoted & in_tag;
    if (!quotes_open_values(opening, equals, tag_space | (quotes & ~opening), tag_space)) return {};

    TagShape shape;
    shape.end = static_cast<uint8_t>(lowest_bit(end_bit));
    // The name starts at bit 1 or, after "</", at bit 2; a name that ended at once is no name.
    Mask name_stops = of[kTagNul] | of[kTagSlash] | of[kTagCloser] | tag_space;
    Mask name_ends = (name_stops & ~Mask{3} & in_tag) | end_bit;
    shape.name_end = static_cast<uint8_t>(lowest_bit(name_ends));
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

// The shape of the tag whose "<" is TEXT[0], from the two blocks at TEXT. (Out of line, the
// first block classified again: the short tags' reading keeps its few registers.)
template <class Block>
[[gnu::noinline]] dorvane::kernels::TagShape shape_of_long_tag(const char* text) {
    using namespace dorvane::kernels;
    TagBits first = classify_tag<Block>(text);
    TagBits second = classify_tag<Block>(text + kBlock);
    tag_shape::DoubleMask of[kTagClasses];
    for (unsigned k = 0; k < kTagClasses; ++k)
        of[k] = first.of[k] | tag_shape::DoubleMask{second.of[k]} << 64;
    return shape_of_bits(of);
}

// The shape of the tag whose "<" is TEXT[0], from the block at TEXT or, when TWO_BLOCKS says
// that the one after it is readable too and the first does not settle the tag, from both.
template <class Block>
dorvane::kernels::TagShape shape_of_tag(const char* text, bool two_blocks) {
    dorvane::kernels::TagShape shape = shape_of_bits(classify_tag<Block>(text).of);
    // A tag with long attribute values (a link's address, a class list) often outgrows one
    // block.
    return shape.end != 0 || !two_blocks ? shape : shape_of_long_tag<Block>(text);
}
