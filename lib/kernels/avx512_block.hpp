// The AVX-512 kernel's view of a block, one vector of 64 bytes whose tests answer with their
// bitmaps directly: for avx512.cpp and for the markup pass's copy compiled for AVX-512
// (html.cpp). Included inside an anonymous namespace, as classify.hpp is, by code compiled
// for AVX-512BW; <immintrin.h> and splats.hpp come first. (No #pragma once.)

#include "bit_mask.hpp"

// The vector of C: for ASCII its row of the table (splats.hpp), compared with straight from
// memory.
inline __m512i splat(char c) {
    if (static_cast<unsigned char>(c) >= 128) return _mm512_set1_epi8(c);
    return _mm512_load_si512(dorvane::splat_row(static_cast<unsigned char>(c)));
}

class Avx512Block {
  public:
    static constexpr unsigned kWidth = 64;

    explicit Avx512Block(const char* text) : bytes_(_mm512_loadu_si512(text)) {}

    BitMask equal(char c) const { return {_mm512_cmpeq_epi8_mask(bytes_, splat(c))}; }
    BitMask equal_pair(char c) const {
        __m512i even = _mm512_and_si512(bytes_, _mm512_set1_epi8(static_cast<char>(0xfe)));
        return {_mm512_cmpeq_epi8_mask(even, _mm512_set1_epi8(c))};
    }
    BitMask lower_equal(char c) const {
        return {_mm512_cmpeq_epi8_mask(lowered(), _mm512_set1_epi8(c))};
    }
    BitMask at_most(char c) const { return {_mm512_cmple_epu8_mask(bytes_, _mm512_set1_epi8(c))}; }
    BitMask in_range(char lo, char hi) const { return in_range(bytes_, lo, hi); }
    BitMask lower_in_range(char lo, char hi) const { return in_range(lowered(), lo, hi); }

  private:
    __m512i lowered() const { return _mm512_or_si512(bytes_, _mm512_set1_epi8(0x20)); }
    static BitMask in_range(__m512i x, char lo, char hi) {
        return {_mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(lo)),
                                       _mm512_set1_epi8(static_cast<char>(hi - lo)))};
    }

    __m512i bytes_;
};
