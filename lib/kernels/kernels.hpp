// The block classifier the stylesheet pass finds its stops with: it turns 64 bytes into bitmaps,
// one bit a byte (bit K for TEXT[K]). One implementation per instruction set lives beside this
// file; the library picks one when it is loaded (dispatch.cpp), and every one answers exactly as
// the scalar reference does.
#pragma once

#include <cstdint>

namespace dorvane::kernels {

inline constexpr unsigned kBlock = 64;

// What the stylesheet pass needs of a block.
struct CssBits {
    // A superset of the bytes at which the pass might do more than copy: whitespace and control
    // bytes, quotes, "/", "()", ":;", "{}", "\" (and "[]|"), a "b", "w" or "n" that does not
    // continue a word, "0" before "." and "u" or "U" before "r" or "R".
    uint64_t stops;
    uint64_t whitespace;  // " ", "\t", "\n", "\r"
};

// The bits of the 64 bytes at TEXT; TEXT[-1] and TEXT[64] are read too.
CssBits css_block(const char* text);

// The kernel the library runs with: "scalar", "sse2", "avx2" or "avx512".
const char* active_kernel();

}  // namespace dorvane::kernels
