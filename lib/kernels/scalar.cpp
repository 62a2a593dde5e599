// The reference kernel: a byte at a time, for machines without SIMD and as the definition the
// other kernels are tested against.
#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

#include "bit_mask.hpp"

// Answers each test by looping over the 64 bytes at the text pointer and setting bit K of a
// BitMask where byte K passes. The classify.hpp templates combine these masks into block
// classifiers, which kernel_of puts in the table below.
class ScalarBlock {
  public:
    // Equal to kBlock, so the classifiers' loops over parts run once, with a shift of 0.
    static constexpr unsigned kWidth = 64;

    explicit ScalarBlock(const char* text) : text_(text) {}

    BitMask equal(char c) const {
        return bits([c](unsigned char b) { return b == static_cast<unsigned char>(c); });
    }
    BitMask equal_pair(char c) const {
        // Clearing the low bit folds a pair together: "(" is 0x28 and ")" 0x29, and both give
        // 0x28. An odd C would match nothing.
        return bits([c](unsigned char b) { return (b & 0xfe) == static_cast<unsigned char>(c); });
    }
    BitMask lower_equal(char c) const {
        return bits([c](unsigned char b) { return (b | 0x20) == static_cast<unsigned char>(c); });
    }
    BitMask at_most(char c) const {
        return bits([c](unsigned char b) { return b <= static_cast<unsigned char>(c); });
    }
    BitMask in_range(char lo, char hi) const {
        return bits([lo, hi](unsigned char b) {
            return b >= static_cast<unsigned char>(lo) && b <= static_cast<unsigned char>(hi);
        });
    }
    BitMask lower_in_range(char lo, char hi) const {
        return bits([lo, hi](unsigned char b) {
            unsigned char lower = static_cast<unsigned char>(b | 0x20);
            return lower >= static_cast<unsigned char>(lo) &&
                   lower <= static_cast<unsigned char>(hi);
        });
    }

  private:
    template <class Test>
    BitMask bits(Test test) const {
        uint64_t found = 0;
        for (unsigned k = 0; k < dorvane::kernels::kBlock; ++k) {
            // Without the unsigned cast, bytes from 0x80 up would be negative where char is signed
            // and pass at_most(' '). The one is 64 bits wide because K reaches 63.
            if (test(static_cast<unsigned char>(text_[k]))) found |= uint64_t{1} << k;
        }
        return {found};
    }

    const char* text_;
};

#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kScalarKernel = kernel_of<ScalarBlock>([] { return "scalar"; });

}  // namespace dorvane::kernels
