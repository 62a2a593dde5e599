// The byte classes of a tag's block, written once for every instruction set: each kernel file
// gets this through classify.hpp, inside its anonymous namespace, with its own BLOCK (the
// tests are those classify.hpp describes). (No #pragma once, for the same reason as there.)

// (Inlined into its callers, so the bitmaps stay in registers for the tag's shape.)
template <class Block>
[[gnu::always_inline]] inline void classify_tag_part(const char* text, unsigned shift,
                                                     dorvane::kernels::TagBits* bits) {
    using namespace dorvane::kernels;
    Block block(text);
    auto put = [bits, shift](TagClass of, auto mask) { bits->of[of] |= mask.bits() << shift; };
    put(kTagCloser, block.equal('>'));
    put(kTagSlash, block.equal('/'));
    put(kTagEquals, block.equal('='));
    put(kTagDoubleQuote, block.equal('"'));
    put(kTagSingleQuote, block.equal('\''));
    put(kTagSpace, block.equal(' '));
    put(kTagOtherSpace, block.equal('\t') | block.equal('\n') | block.equal('\r'));
    put(kTagFormFeed, block.equal('\f'));
    put(kTagNul, block.equal('\0'));
    put(kTagColon, block.equal(':'));
    put(kTagLetterY, block.lower_equal('y'));
    put(kTagLetterL, block.lower_equal('l'));
}

template <class Block>
[[gnu::always_inline]] inline dorvane::kernels::TagBits classify_tag(const char* text) {
    dorvane::kernels::TagBits bits{};
    for (unsigned k = 0; k < dorvane::kernels::kBlock; k += Block::kWidth)
        classify_tag_part<Block>(text + k, k, &bits);
    return bits;
}
