// The block classifier the stylesheet pass finds its stops with: it turns 64 bytes into bitmaps,
// one bit a byte (bit K for TEXT[K]). One implementation per instruction set lives beside this
// file; the library picks one when it is loaded (dispatch.cpp), and every one answers exactly as
// the scalar reference does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// What the stylesheet pass's run-based path needs of a block: classes of bytes, one bit a byte,
// from which it decides whole whitespace runs and the structure at once.
struct CssRunBits {
    uint64_t whitespace;       // " ", "\t", "\n", "\r"
    uint64_t spaces;           // " "
    uint64_t separators;       // , : { } ; > ~ ^ [ ] | " ' / ! and NUL: whitespace beside them goes
    uint64_t ends_compound;    // identifier bytes, "]", ")", "*", "&"
    uint64_t starts_compound;  // identifier bytes, "*", ".", "#", "[", ":", "&", "\"
    uint64_t identifier;       // letters, digits, "-", "_" and every byte from 0x80 up
    uint64_t continues_word;   // identifier bytes, ".", "#", "@", "\"
    uint64_t minus;            // "-"
    uint64_t zeros;            // "0"
    uint64_t zeros_before_dot;  // "0" before "."
    uint64_t units;             // "e" or "p" before "x", "t" or "m"
    uint64_t colons;
    uint64_t semicolons;
    uint64_t open_braces;
    uint64_t close_braces;
    uint64_t open_parens;
    uint64_t close_parens;
    // Where a rare rule may start: control bytes but whitespace, quotes, "\", "/*", "url(" in any
    // case, ":nt"; and where a word the substitutions replace may start, in words, for the pass to
    // tell whether a word starts there: "bol", "nor", and "b" or "w", "l" or "h", "a" or "i" (the
    // start of "black" and "white", and a few more).
    uint64_t rare;
    uint64_t words;
    // What tells where a string ends.
    uint64_t double_quotes;
    uint64_t single_quotes;
    uint64_t backslashes;
    uint64_t line_breaks;  // "\n", "\r", "\f"
    // Bit K set where the parentheses (the braces, the quotes) up to byte K are odd in number.
    uint64_t paren_parity;
    uint64_t brace_parity;
    uint64_t quote_parity;  // of the quotes of both kinds
};

// The run bits of the 64 bytes at TEXT; TEXT[64] to TEXT[66] are read too.
CssRunBits css_runs(const char* text);

// Copies the bytes of the 64 at SRC whose bits are set in KEEP to DST, in order, and returns how
// many: up to 79 bytes from SRC are read and up to 79 from DST written.
size_t pack_kept(const char* src, uint64_t keep, char* dst);

// Whether the stylesheet pass's run-based path is faster than its byte loop alone here: with the
// run functions of VBMI. (The others classify a window with so many more instructions that the
// byte loop alone is as fast on real stylesheets.)
bool runs_pay();

namespace {

// Copies N bytes, at least one, sixteen at a time: up to 15 bytes past them are read and written.
// (Of internal linkage: the kernels are compiled for different instruction sets.)
inline void copy_sixteens(char* dst, const char* src, size_t n) {
    size_t copied = 0;
    do {
        std::memcpy(dst + copied, src + copied, 16);
        copied += 16;
    } while (copied < n);
}

}  // namespace

// The kernel the library runs with: "scalar", "sse2", "avx2" or "avx512".
const char* active_kernel();

// True when that is the AVX-512 kernel: the markup pass then runs its own copy compiled for it.
bool avx512_chosen();

}  // namespace dorvane::kernels
