// The kernel for processors with AVX2 (compiled with -mavx2): a block is classified 32 bytes at a
// time. The tests answer with byte masks, combined as vectors; only the combinations become bits.
#include <immintrin.h>

#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

// 0xff for each byte that passes a test.
struct Avx2Mask {
    __m256i bytes;

    Avx2Mask operator|(Avx2Mask other) const { return {_mm256_or_si256(bytes, other.bytes)}; }
    Avx2Mask operator&(Avx2Mask other) const { return {_mm256_and_si256(bytes, other.bytes)}; }
    Avx2Mask without(Avx2Mask other) const { return {_mm256_andnot_si256(other.bytes, bytes)}; }
    uint64_t bits() const { return static_cast<uint32_t>(_mm256_movemask_epi8(bytes)); }
};

class Avx2Block {
  public:
    static constexpr unsigned kWidth = 32;

    explicit Avx2Block(const char* text)
        : bytes_(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text))) {}

    Avx2Mask equal(char c) const { return {_mm256_cmpeq_epi8(bytes_, _mm256_set1_epi8(c))}; }
    Avx2Mask equal_pair(char c) const {
        __m256i even = _mm256_and_si256(bytes_, _mm256_set1_epi8(static_cast<char>(0xfe)));
        return {_mm256_cmpeq_epi8(even, _mm256_set1_epi8(c))};
    }
    Avx2Mask lower_equal(char c) const {
        return {_mm256_cmpeq_epi8(lowered(), _mm256_set1_epi8(c))};
    }
    Avx2Mask at_most(char c) const { return {at_most(bytes_, c)}; }
    Avx2Mask in_range(char lo, char hi) const { return {in_range(bytes_, lo, hi)}; }
    Avx2Mask lower_in_range(char lo, char hi) const { return {in_range(lowered(), lo, hi)}; }

  private:
    __m256i lowered() const { return _mm256_or_si256(bytes_, _mm256_set1_epi8(0x20)); }
    static __m256i at_most(__m256i x, char c) {
        return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(c)), x);
    }
    static __m256i in_range(__m256i x, char lo, char hi) {
        return at_most(_mm256_sub_epi8(x, _mm256_set1_epi8(lo)), static_cast<char>(hi - lo));
    }

    __m256i bytes_;
};

#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kAvx2Kernel = kernel_of<Avx2Block>([] { return "avx2"; });

}  // namespace dorvane::kernels
