// The stop sets, written once for every instruction set: each kernel file includes this inside
// an anonymous namespace, after kernels.hpp, so the copies compiled for different instruction
// sets never meet at link time. BLOCK is one kernel's view of 64 bytes, loaded by Block(text);
// each of its tests answers with the bits of the bytes that pass it, compared without sign:
//   equal(c)               equal to C
//   equal_pair(c)          equal to C or C + 1 (C even)
//   lower_equal(c)         equal to C once ORed with 0x20: a lower-case letter or its capital
//   at_most(c)             at most C
//   in_range(lo, hi)       from LO to HI
//   lower_in_range(lo, hi) from LO to HI once ORed with 0x20
// (No #pragma once: each kernel's anonymous namespace needs its own copy.)

// Which byte classes sit at either edge of a block: the bit of the byte before it and after it.
inline uint64_t edge_bit(bool set) {
    return set ? 1 : 0;
}

inline bool continues_word(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return static_cast<unsigned char>((b | 0x20) - 'a') <= 25 ||
           static_cast<unsigned char>(b - '0') <= 9 || b == '-';
}

inline bool lower_is(char c, char letter) {
    return (static_cast<unsigned char>(c) | 0x20) == static_cast<unsigned char>(letter);
}

// Letters, digits and "-": bytes that surely continue a word.
template <class Block>
uint64_t word_bytes(const Block& block) {
    uint64_t letters = block.lower_in_range('a', 'z');
    return letters | block.in_range('0', '9') | block.equal('-');
}

template <class Block>
dorvane::kernels::CssBits classify_css(const char* text) {
    Block block(text);
    uint64_t whitespace =
        block.equal(' ') | block.equal('\n') | block.equal('\t') | block.equal('\r');
    // Whitespace and NUL (and the rare other control bytes), quotes, "/", "()", ":;", "{}".
    uint64_t stops = block.at_most(' ') | block.equal('"') | block.equal('\'') | block.equal('/') |
                     block.equal_pair('(') | block.equal_pair(':') | block.equal('{') |
                     block.equal('}');
    // A substitution's word starts only where the byte before does not continue a word.
    uint64_t word_before = word_bytes(block) << 1 | edge_bit(continues_word(text[-1]));
    uint64_t word_start = block.equal('b') | block.equal('w') | block.equal('n');
    stops |= word_start & ~word_before;
    // "0." and "ur": the byte after decides.
    uint64_t dot_after = block.equal('.') >> 1 | edge_bit(text[64] == '.') << 63;
    uint64_t r_after = block.lower_equal('r') >> 1 | edge_bit(lower_is(text[64], 'r')) << 63;
    stops |= block.equal('0') & dot_after;
    stops |= block.lower_equal('u') & r_after;
    return {stops, whitespace};
}

template <class Block>
dorvane::kernels::MarkupBits classify_markup(const char* text) {
    Block block(text);
    uint64_t spaces = block.equal(' ');
    uint64_t whitespace = spaces | block.equal('\n') | block.equal('\t') | block.equal('\r');
    return {block.equal('<'), whitespace, spaces};
}

// The kernel whose view of a block is BLOCK, under the name NAME answers.
template <class Block>
constexpr dorvane::kernels::KernelTable kernel_of(const char* (*name)()) {
    return {name, classify_css<Block>, classify_markup<Block>};
}
