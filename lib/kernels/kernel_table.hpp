// The kernels side by side, for the load-time choice and for tests that run each one directly.
#pragma once

#include "kernels.hpp"
#include "script_kernels.hpp"
#include "tag_bits.hpp"

namespace dorvane::kernels {

struct KernelTable {
    const char* (*name)();
    CssBits (*css_block)(const char* text);
    TagBits (*tag_block)(const char* text);
    TagShape (*tag_shape)(const char* text, bool two_blocks);
    CssRunBits (*css_runs)(const char* text);
    size_t (*pack_kept)(const char* src, uint64_t keep, char* dst);
    ScriptBits (*script_block)(const char* text);
};

extern const KernelTable kScalarKernel;
extern const KernelTable kSse2Kernel;
extern const KernelTable kAvx2Kernel;
extern const KernelTable kAvx512Kernel;

// The run functions of the AVX-512 kernel where the processor also has VBMI and VBMI2: the library
// runs them in place of the kernel's own.
CssRunBits css_runs_avx512_vbmi(const char* text);
size_t pack_kept_avx512_vbmi(const char* src, uint64_t keep, char* dst);
bool vbmi_runs_here();
bool runs_pay_here();
bool runs_do_not_pay_here();

// True when this processor (and its operating system) can run KERNEL.
bool runs_here(const KernelTable& kernel);

}  // namespace dorvane::kernels
