// The run bits and the packing of kept bytes, written once for every instruction set: included by
// classify.hpp inside each kernel's anonymous namespace. (No #pragma once, as for classify.hpp.)

// Letters, digits, "-", "_" and every byte from 0x80 up: the bytes a name is made of.
template <class Block>
auto identifier_bytes(const Block& block) {
    return word_bytes(block) | block.equal('_') | block.in_range('\x80', '\xff');
}

template <class Block>
auto css_separators(const Block& block) {
    return block.equal(',') | block.equal_pair(':') | block.equal('{') | block.equal('}') |
           block.equal('>') | block.equal('~') | block.equal('^') | block.equal('[') |
           block.equal(']') | block.equal('|') | block.equal('"') | block.equal('\'') |
           block.equal('/') | block.equal('!') | block.equal('\0');
}

// What only a rule that is rarely needed can decide. The tests that look at the bytes after a
// byte read the blocks loaded one, two and three bytes later.
template <class Block>
auto rare_starts(const Block& block, const Block& second, const Block& third, const Block& fourth) {
    auto control =
        block.at_most('\x1f').without(block.equal('\t') | block.equal('\n') | block.equal('\r'));
    auto comment = block.equal('/') & second.equal('*');
    auto url = block.lower_equal('u') & second.lower_equal('r') & third.lower_equal('l') &
               fourth.equal('(');
    auto first_child = block.equal(':') & second.equal('n') & third.equal('t');
    return control | block.equal('"') | block.equal('\'') | block.equal('\\') | comment | url |
           first_child;
}

template <class Block>
dorvane::kernels::CssRunBits classify_css_runs_part(const char* text) {
    Block block(text);
    Block second(text + 1);
    Block third(text + 2);
    Block fourth(text + 3);
    auto identifier = identifier_bytes(block);
    auto whitespace = block.equal(' ') | block.equal('\n') | block.equal('\t') | block.equal('\r');
    auto compound_either = identifier | block.equal('*') | block.equal('&');
    auto words = ((block.equal('b') | block.equal('w')) & (second.equal('l') | second.equal('h')) &
                  (third.equal('a') | third.equal('i'))) |
                 (block.equal('b') & second.equal('o') & third.equal('l')) |
                 (block.equal('n') & second.equal('o') & third.equal('r'));
    auto units = (block.equal('e') | block.equal('p')) &
                 (second.equal('x') | second.equal('t') | second.equal('m'));
    return {
        whitespace.bits(),
        block.equal(' ').bits(),
        css_separators(block).bits(),
        (compound_either | block.equal(']') | block.equal(')')).bits(),
        (compound_either | block.equal('.') | block.equal('#') | block.equal('[') |
         block.equal(':') | block.equal('\\'))
            .bits(),
        identifier.bits(),
        (identifier | block.equal('.') | block.equal('#') | block.equal('@') | block.equal('\\'))
            .bits(),
        block.equal('-').bits(),
        block.equal('0').bits(),
        (block.equal('0') & second.equal('.')).bits(),
        units.bits(),
        block.equal(':').bits(),
        block.equal(';').bits(),
        block.equal('{').bits(),
        block.equal('}').bits(),
        block.equal('(').bits(),
        block.equal(')').bits(),
        rare_starts(block, second, third, fourth).bits(),
        words.bits(),
        block.equal('"').bits(),
        block.equal('\'').bits(),
        block.equal('\\').bits(),
        (block.equal('\n') | block.equal('\r') | block.equal('\f')).bits(),
        0,
        0,
        0,
    };
}

#include "odd_prefixes.hpp"

// The parts of a 64-byte block, each Block::kWidth bytes, put together.
template <class Block>
dorvane::kernels::CssRunBits classify_css_runs(const char* text) {
    dorvane::kernels::CssRunBits bits = classify_css_runs_part<Block>(text);
    for (unsigned k = Block::kWidth; k < dorvane::kernels::kBlock; k += Block::kWidth) {
        dorvane::kernels::CssRunBits part = classify_css_runs_part<Block>(text + k);
        uint64_t* into = &bits.whitespace;
        const uint64_t* from = &part.whitespace;
        for (size_t field = 0; field < sizeof bits / sizeof(uint64_t); ++field)
            into[field] |= from[field] << k;
    }
    bits.paren_parity = odd_prefixes(bits.open_parens | bits.close_parens);
    bits.brace_parity = odd_prefixes(bits.open_braces | bits.close_braces);
    bits.quote_parity = odd_prefixes(bits.double_quotes | bits.single_quotes);
    return bits;
}

// The kept bytes are copied a run at a time, sixteen bytes a move: a window holds a few runs,
// words and the single spaces between them.
inline size_t pack_kept_runs(const char* src, uint64_t keep, char* dst) {
    size_t o = 0;
    while (keep != 0) {
        unsigned start = static_cast<unsigned>(__builtin_ctzll(keep));
        uint64_t rest = ~(keep >> start);
        unsigned length = rest == 0 ? dorvane::kernels::kBlock - start
                                    : static_cast<unsigned>(__builtin_ctzll(rest));
        dorvane::kernels::copy_sixteens(dst + o, src + start, length);
        o += length;
        unsigned end = start + length;
        keep = end >= dorvane::kernels::kBlock ? 0 : keep & (~uint64_t{0} << end);
    }
    return o;
}
