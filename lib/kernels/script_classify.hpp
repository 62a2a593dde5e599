// The script classifier's byte sets, written once for every instruction set with the tests of
// classify.hpp, which includes this inside each kernel file's anonymous namespace. (No #pragma
// once: each kernel's anonymous namespace needs its own copy.)

template <class Block>
dorvane::kernels::ScriptBits classify_script_part(const char* text) {
    Block block(text);
    auto name = block.lower_in_range('a', 'z') | block.in_range('0', '9') | block.equal('_') |
                block.equal('$');
    auto spacing = block.equal(' ') | block.in_range('\t', '\r');
    auto line = block.equal('\n') | block.equal('\r');
    auto plain = block.in_range('!', '~').without(block.equal('/') | block.equal('<'));
    return {name.bits(), spacing.bits(), line.bits(), plain.bits()};
}

template <class Block>
dorvane::kernels::ScriptBits classify_script(const char* text) {
    dorvane::kernels::ScriptBits bits{0, 0, 0, 0};
    for (unsigned k = 0; k < dorvane::kernels::kBlock; k += Block::kWidth) {
        dorvane::kernels::ScriptBits part = classify_script_part<Block>(text + k);
        bits.name |= part.name << k;
        bits.spacing |= part.spacing << k;
        bits.line |= part.line << k;
        bits.plain |= part.plain << k;
    }
    return bits;
}
