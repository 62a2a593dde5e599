// The kernel for processors with AVX-512BW (compiled with -mavx512f -mavx512bw): a block is one
// vector, and each test answers with its bitmap directly.
#include <immintrin.h>

#include <cstdint>

#include "kernel_table.hpp"
#include "kernels.hpp"
#include "splats.hpp"

namespace {

#include "avx512_block.hpp"
#include "classify.hpp"

}  // namespace

namespace dorvane::kernels {

extern const KernelTable kAvx512Kernel = kernel_of<Avx512Block>([] { return "avx512"; });

}  // namespace dorvane::kernels
