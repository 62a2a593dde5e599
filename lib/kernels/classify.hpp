// The stop sets, written once for every instruction set: each kernel file includes this inside
// an anonymous namespace, after kernels.hpp, so the copies compiled for different instruction
// sets never meet at link time. BLOCK is one kernel's view of Block::kWidth bytes (16, 32 or 64),
// loaded by Block(text); each of its tests answers with a mask of the bytes that pass it,
// compared without sign (masks combine with |, & and a.without(b), and mask.bits() has bit K set
// for byte K):
//   equal(c)               equal to C
//   equal_pair(c)          equal to C or C + 1 (C even)
//   lower_equal(c)         equal to C once ORed with 0x20: a lower-case letter or its capital
//   at_most(c)             at most C
//   in_range(lo, hi)       from LO to HI
//   lower_in_range(lo, hi) from LO to HI once ORed with 0x20
// (No #pragma once: each kernel's anonymous namespace needs its own copy.)

#include "tag_classify.hpp"  // the markup pass's classes, in the same terms
#include "tag_shape.hpp"     // and the tag read from them

// Letters, digits and "-": bytes that surely continue a word.
template <class Block>
auto word_bytes(const Block& block) {
    return block.lower_in_range('a', 'z') | block.in_range('0', '9') | block.equal('-');
}

// The tests that look at a byte's neighbour read the block loaded one byte earlier or later.
template <class Block>
dorvane::kernels::CssBits classify_css_part(const char* text) {
    Block block(text);
    Block before(text - 1);
    Block after(text + 1);
    auto whitespace = block.equal(' ') | block.equal('\n') | block.equal('\t') | block.equal('\r');
    // Whitespace and NUL (and the rare other control bytes), quotes, "/", "()", ":;", and the
    // bytes that are "{", "|" or "}" with the letter case bit set: "{}" and "\" (with "[]|").
    auto stops = block.at_most(' ') | block.equal('"') | block.equal('\'') | block.equal('/') |
                 block.equal_pair('(') | block.equal_pair(':') | block.lower_in_range('{', '}');
    // A substitution's word starts only where the byte before does not continue a word.
    auto word_start = block.equal('b') | block.equal('w') | block.equal('n');
    stops = stops | word_start.without(word_bytes(before));
    // "0." and "ur": the byte after decides.
    stops = stops | (block.equal('0') & after.equal('.'));
    stops = stops | (block.lower_equal('u') & after.lower_equal('r'));
    return {stops.bits(), whitespace.bits()};
}

template <class Block>
dorvane::kernels::CssBits classify_css(const char* text) {
    dorvane::kernels::CssBits bits{0, 0};
    for (unsigned k = 0; k < dorvane::kernels::kBlock; k += Block::kWidth) {
        dorvane::kernels::CssBits part = classify_css_part<Block>(text + k);
        bits.stops |= part.stops << k;
        bits.whitespace |= part.whitespace << k;
    }
    return bits;
}

#include "classify_runs.hpp"
#include "script_classify.hpp"

// The kernel whose view of a block is BLOCK, under the name NAME answers.
template <class Block>
constexpr dorvane::kernels::KernelTable kernel_of(const char* (*name)()) {
    return {name,
            classify_css<Block>,
            classify_tag<Block>,
            shape_of_tag<Block>,
            classify_css_runs<Block>,
            pack_kept_runs,
            classify_script<Block>};
}
