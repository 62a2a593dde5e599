// The runs the script token pass moves over most: names and the whitespace between tokens. The
// block classifier (kernels/script_kernels.hpp) turns 64 source bytes at a time into bitmaps, so
// the end of a run is a count of bits, not a loop over its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "js_lexemes.hpp"
#include "kernels/kernels.hpp"
#include "kernels/script_kernels.hpp"

namespace dorvane::js {

class ScriptRuns {
  public:
    ScriptRuns(const char* text, size_t n) : text_(text), n_(n) {}

    // The end of the run of ASCII name bytes (letters, digits, "_", "$") from K.
    size_t name_end(size_t k) { return run_end(k, &kernels::ScriptBits::name); }

    // The end of the run of whitespace and line terminators (LF, CR) from K; LINE_BREAK is set
    // when the run holds a line terminator.
    size_t spacing_end(size_t k, bool& line_break) {
        line_break = false;
        for (;;) {
            size_t offset = offset_of(k);
            uint64_t other = ~bits_.spacing >> offset;
            size_t length =
                other != 0 ? static_cast<size_t>(__builtin_ctzll(other)) : kBlock - offset;
            uint64_t lines = bits_.line >> offset;
            if (length < kBlock) lines &= (uint64_t{1} << length) - 1;
            line_break |= lines != 0;
            if (other != 0) return k + length;
            k = block_ + kBlock;  // the run goes on into the next block
        }
    }

    // Whether the byte at K starts a token and no gap: "!" to "~" but "/" and "<".
    bool plain_at(size_t k) {
        size_t offset = offset_of(k);  // before the bits are read: it may load another block
        return (bits_.plain >> offset & 1) != 0;
    }

  private:
    static constexpr size_t kBlock = kernels::kBlock;
    static constexpr size_t kTinyTail = 16;

    // The bits of the block that holds K (one that starts at K when K lies outside it).
    size_t offset_of(size_t k) {
        size_t offset = k - block_;
        if (offset < kBlock) return offset;
        block_ = k;
        bits_ = n_ - k >= kBlock ? kernels::script_block(text_ + k) : tail_bits(k);
        return 0;
    }

    // The bits of the text's last bytes, from K on; those past the end belong to no run. Most
    // scripts in a page are shorter than a block: the classifier reads the bytes from a copy
    // padded with NUL, but the few bytes of a tiny script cost less one at a time.
    [[gnu::noinline]] kernels::ScriptBits tail_bits(size_t k) const {
        if (n_ - k >= kTinyTail) {
            char padded[kBlock] = {};
            std::memcpy(padded, text_ + k, n_ - k);
            return kernels::script_block(padded);
        }
        kernels::ScriptBits bits{0, 0, 0, 0};
        for (size_t offset = 0; k + offset < n_; ++offset) {
            char c = text_[k + offset];
            uint64_t bit = uint64_t{1} << offset;
            bits.name |= has_class(c, kNameByte) ? bit : 0;
            bits.spacing |= has_class(c, kBlankByte | kLineByte) ? bit : 0;
            bits.line |= has_class(c, kLineByte) ? bit : 0;
            bits.plain |= has_class(c, kPlainByte) ? bit : 0;
        }
        return bits;
    }

    size_t run_end(size_t k, uint64_t kernels::ScriptBits::*run) {
        for (;;) {
            size_t offset = offset_of(k);
            uint64_t other = ~(bits_.*run) >> offset;
            if (other != 0) return k + static_cast<size_t>(__builtin_ctzll(other));
            k = block_ + kBlock;  // the run goes on into the next block
        }
    }

    const char* text_;
    size_t n_;
    size_t block_ = static_cast<size_t>(-1) - kBlock;  // k - block_ >= kBlock for every k
    kernels::ScriptBits bits_{};
};

}  // namespace dorvane::js
