// The kernels side by side, for the load-time choice and for tests that run each one directly.
#pragma once

#include "kernels.hpp"
#include "tag_bits.hpp"

namespace dorvane::kernels {

struct KernelTable {
    const char* (*name)();
    CssBits (*css_block)(const char* text);
    TagBits (*tag_block)(const char* text);
};

extern const KernelTable kScalarKernel;
extern const KernelTable kSse2Kernel;
extern const KernelTable kAvx2Kernel;
extern const KernelTable kAvx512Kernel;

// True when this processor (and its operating system) can run KERNEL.
bool runs_here(const KernelTable& kernel);

}  // namespace dorvane::kernels
