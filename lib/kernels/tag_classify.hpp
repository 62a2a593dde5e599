// The byte classes of a tag's block, written once for every instruction set: each kernel file
// gets this through classify.hpp, inside its anonymous namespace, with its own BLOCK (the
// tests are those classify.hpp describes). (No #pragma once, for the same reason as there.)

template <class Block>
void classify_tag_part(const char* text, unsigned shift, dorvane::kernels::TagBits* bits) {
    using namespace dorvane::kernels;
    Block block(text);
    auto put = [bits, shift](TagClass of, auto mask) { bits->of[of] |= mask.bits() << shift; };
    put(kCloser, block.equal('>'));
    put(kSlash, block.equal('/'));
    put(kEquals, block.equal('='));
    put(kDoubleQuote, block.equal('"'));
    put(kSingleQuote, block.equal('\''));
    put(kSpace, block.equal(' '));
    put(kOtherSpace, block.equal('\t') | block.equal('\n') | block.equal('\r'));
    put(kFormFeed, block.equal('\f'));
    put(kNul, block.equal('\0'));
    put(kColon, block.equal(':'));
    put(kLetterY, block.lower_equal('y'));
    put(kLetterL, block.lower_equal('l'));
}

template <class Block>
dorvane::kernels::TagBits classify_tag(const char* text) {
    dorvane::kernels::TagBits bits{};
    for (unsigned k = 0; k < dorvane::kernels::kBlock; k += Block::kWidth)
        classify_tag_part<Block>(text + k, k, &bits);
    return bits;
}
