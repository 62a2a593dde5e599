// The reference kernel: a byte at a time, for machines without SIMD and as the definition the
// other kernels are tested against.
#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

class ScalarBlock {
  public:
    explicit ScalarBlock(const char* text) : text_(text) {}

    uint64_t equal(char c) const {
        return bits([c](unsigned char b) { return b == static_cast<unsigned char>(c); });
    }
    uint64_t equal_pair(char c) const {
        return bits([c](unsigned char b) { return (b & 0xfe) == static_cast<unsigned char>(c); });
    }
    uint64_t lower_equal(char c) const {
        return bits([c](unsigned char b) { return (b | 0x20) == static_cast<unsigned char>(c); });
    }
    uint64_t at_most(char c) const {
        return bits([c](unsigned char b) { return b <= static_cast<unsigned char>(c); });
    }
    uint64_t in_range(char lo, char hi) const {
        return bits([lo, hi](unsigned char b) {
            return b >= static_cast<unsigned char>(lo) && b <= static_cast<unsigned char>(hi);
        });
    }
    uint64_t lower_in_range(char lo, char hi) const {
        return bits([lo, hi](unsigned char b) {
            unsigned char lower = static_cast<unsigned char>(b | 0x20);
            return lower >= static_cast<unsigned char>(lo) &&
                   lower <= static_cast<unsigned char>(hi);
        });
    }

  private:
    template <class Test>
    uint64_t bits(Test test) const {
        uint64_t found = 0;
        for (unsigned k = 0; k < dorvane::kernels::kBlock; ++k) {
            if (test(static_cast<unsigned char>(text_[k]))) found |= uint64_t{1} << k;
        }
        return found;
    }

    const char* text_;
};

#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kScalarKernel = kernel_of<ScalarBlock>([] { return "scalar"; });

}  // namespace dorvane::kernels
