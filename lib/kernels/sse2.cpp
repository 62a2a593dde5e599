// The kernel for every x86-64 processor: a block is classified 16 bytes at a time. The tests
// answer with byte masks, combined as vectors; only the combinations become bits.
#include <emmintrin.h>

#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

// 0xff for each byte that passes a test.
struct Sse2Mask {
    __m128i bytes;

    Sse2Mask operator|(Sse2Mask other) const { return {_mm_or_si128(bytes, other.bytes)}; }
    Sse2Mask operator&(Sse2Mask other) const { return {_mm_and_si128(bytes, other.bytes)}; }
    Sse2Mask without(Sse2Mask other) const { return {_mm_andnot_si128(other.bytes, bytes)}; }
    uint64_t bits() const { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }
};

class Sse2Block {
  public:
    static constexpr unsigned kWidth = 16;

    explicit Sse2Block(const char* text)
        : bytes_(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text))) {}

    Sse2Mask equal(char c) const { return {_mm_cmpeq_epi8(bytes_, _mm_set1_epi8(c))}; }
    Sse2Mask equal_pair(char c) const {
        __m128i even = _mm_and_si128(bytes_, _mm_set1_epi8(static_cast<char>(0xfe)));
        return {_mm_cmpeq_epi8(even, _mm_set1_epi8(c))};
    }
    Sse2Mask lower_equal(char c) const { return {_mm_cmpeq_epi8(lowered(), _mm_set1_epi8(c))}; }
    Sse2Mask at_most(char c) const { return {at_most(bytes_, c)}; }
    Sse2Mask in_range(char lo, char hi) const { return {in_range(bytes_, lo, hi)}; }
    Sse2Mask lower_in_range(char lo, char hi) const { return {in_range(lowered(), lo, hi)}; }

  private:
    __m128i lowered() const { return _mm_or_si128(bytes_, _mm_set1_epi8(0x20)); }
    static __m128i at_most(__m128i x, char c) {
        return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(c)), x);
    }
    static __m128i in_range(__m128i x, char lo, char hi) {
        return at_most(_mm_sub_epi8(x, _mm_set1_epi8(lo)), static_cast<char>(hi - lo));
    }

    __m128i bytes_;
};

#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kSse2Kernel = kernel_of<Sse2Block>([] { return "sse2"; });

}  // namespace dorvane::kernels
