// The kernel for processors with AVX2: a block as two 32-byte vectors (compiled with -mavx2).
#include <immintrin.h>

#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

class Avx2Block {
  public:
    explicit Avx2Block(const char* text) {
        for (int k = 0; k < 2; ++k)
            chunks_[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + 32 * k));
    }

    uint64_t equal(char c) const {
        return bits([c](__m256i x) { return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(c)); });
    }
    uint64_t equal_pair(char c) const {
        return bits([c](__m256i x) {
            return _mm256_cmpeq_epi8(_mm256_and_si256(x, _mm256_set1_epi8(static_cast<char>(0xfe))),
                                     _mm256_set1_epi8(c));
        });
    }
    uint64_t lower_equal(char c) const {
        return bits([c](__m256i x) {
            return _mm256_cmpeq_epi8(_mm256_or_si256(x, _mm256_set1_epi8(0x20)),
                                     _mm256_set1_epi8(c));
        });
    }
    uint64_t at_most(char c) const {
        return bits([c](__m256i x) { return at_most(x, c); });
    }
    uint64_t in_range(char lo, char hi) const {
        return bits([lo, hi](__m256i x) { return in_range(x, lo, hi); });
    }
    uint64_t lower_in_range(char lo, char hi) const {
        return bits([lo, hi](__m256i x) {
            return in_range(_mm256_or_si256(x, _mm256_set1_epi8(0x20)), lo, hi);
        });
    }

  private:
    static __m256i at_most(__m256i x, char c) {
        return _mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(c)), x);
    }
    static __m256i in_range(__m256i x, char lo, char hi) {
        return at_most(_mm256_sub_epi8(x, _mm256_set1_epi8(lo)), static_cast<char>(hi - lo));
    }
    template <class Test>
    uint64_t bits(Test test) const {
        uint64_t found = 0;
        for (int k = 0; k < 2; ++k) {
            auto mask = static_cast<unsigned>(_mm256_movemask_epi8(test(chunks_[k])));
            found |= uint64_t{mask} << (32 * k);
        }
        return found;
    }

    __m256i chunks_[2];
};

#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kAvx2Kernel = kernel_of<Avx2Block>([] { return "avx2"; });

}  // namespace dorvane::kernels
