// The kernel for every x86-64 processor: a block as four 16-byte vectors.
#include <emmintrin.h>

#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

class Sse2Block {
  public:
    explicit Sse2Block(const char* text) {
        for (int k = 0; k < 4; ++k)
            chunks_[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16 * k));
    }

    uint64_t equal(char c) const {
        return bits([c](__m128i x) { return _mm_cmpeq_epi8(x, _mm_set1_epi8(c)); });
    }
    uint64_t equal_pair(char c) const {
        return bits([c](__m128i x) {
            return _mm_cmpeq_epi8(_mm_and_si128(x, _mm_set1_epi8(static_cast<char>(0xfe))),
                                  _mm_set1_epi8(c));
        });
    }
    uint64_t lower_equal(char c) const {
        return bits([c](__m128i x) {
            return _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(c));
        });
    }
    uint64_t at_most(char c) const {
        return bits([c](__m128i x) { return at_most(x, c); });
    }
    uint64_t in_range(char lo, char hi) const {
        return bits([lo, hi](__m128i x) { return in_range(x, lo, hi); });
    }
    uint64_t lower_in_range(char lo, char hi) const {
        return bits(
            [lo, hi](__m128i x) { return in_range(_mm_or_si128(x, _mm_set1_epi8(0x20)), lo, hi); });
    }

  private:
    static __m128i at_most(__m128i x, char c) {
        return _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(c)), x);
    }
    static __m128i in_range(__m128i x, char lo, char hi) {
        return at_most(_mm_sub_epi8(x, _mm_set1_epi8(lo)), static_cast<char>(hi - lo));
    }
    template <class Test>
    uint64_t bits(Test test) const {
        uint64_t found = 0;
        for (int k = 0; k < 4; ++k) {
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(test(chunks_[k])));
            found |= uint64_t{mask} << (16 * k);
        }
        return found;
    }

    __m128i chunks_[4];
};

#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kSse2Kernel = kernel_of<Sse2Block>([] { return "sse2"; });

}  // namespace dorvane::kernels
