// The choice of kernel, made once when the library is loaded: GNU indirect functions whose
// resolvers pick the best kernel this processor runs, unless DORVANE_KERNEL names another one it
// runs (scalar, sse2, avx2 or avx512), as tests do to try each. Nothing is stored: the loader
// binds each function to the kernel's own.
#include <fcntl.h>
#include <sys/syscall.h>

#include <cstddef>

#include "kernel_table.hpp"
#include "kernels.hpp"

// The resolvers run while the loader relocates the library: before the C library has set up the
// environment getenv reads, before a preloaded library that wraps open or read is ready to be
// called, and before any sanitizer's run time has started. So what they run is neither
// instrumented nor a call into another library, and the environment is read from
// /proc/self/environ by system calls of their own.
#if defined(__clang__)
#define DORVANE_AT_LOAD_TIME \
    __attribute__((no_sanitize("address", "thread", "undefined", "coverage")))
#else
#define DORVANE_AT_LOAD_TIME \
    __attribute__((no_sanitize("address", "thread", "undefined"), no_sanitize_coverage))
#endif

namespace dorvane::kernels {
namespace {

// Best first.
const KernelTable* const kKernels[] = {&kAvx512Kernel, &kAvx2Kernel, &kSse2Kernel, &kScalarKernel};

DORVANE_AT_LOAD_TIME bool supported(const KernelTable& kernel) {
    // The processor's features are read before the library's constructors would read them.
    __builtin_cpu_init();
    // (The AVX-512 kernel reads a tag's quoting with a carry-less product and its bits with the
    // bit manipulation sets: every processor with AVX-512 has them, but they are asked all the
    // same.)
    if (&kernel == &kAvx512Kernel) {
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("pclmul") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
    }
    if (&kernel == &kAvx2Kernel) return __builtin_cpu_supports("avx2");
    if (&kernel == &kSse2Kernel) return __builtin_cpu_supports("sse2");
    return true;
}

DORVANE_AT_LOAD_TIME long system_call(long number, long a, long b, long c) {
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c)
                 : "rcx", "r11", "memory");
    return result;
}

DORVANE_AT_LOAD_TIME bool same_name(const char* a, const char* b) {
    for (; *a != '\0' && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}

// Collects the value of the environment entry that starts with PREFIX from the environment's
// bytes, fed one at a time, into VALUE (at most SIZE - 1 bytes and a NUL).
class EntryValue {
  public:
    DORVANE_AT_LOAD_TIME EntryValue(const char* prefix, size_t prefix_length, char* value,
                                    size_t size)
        : prefix_(prefix), prefix_length_(prefix_length), value_(value), size_(size) {}

    // Takes the next byte; true once the entry has ended with a value that fits.
    DORVANE_AT_LOAD_TIME bool take(char c) {
        if (c == '\0') {
            bool found = !differs_ && matched_ > prefix_length_;
            if (found) value_[matched_ - prefix_length_] = '\0';
            matched_ = 0;
            differs_ = false;
            return found;
        }
        if (differs_) return false;
        if (matched_ < prefix_length_) {
            differs_ = c != prefix_[matched_++];
        } else if (matched_ - prefix_length_ + 1 < size_) {
            value_[matched_++ - prefix_length_] = c;
        } else {
            differs_ = true;  // longer than any kernel's name
        }
        return false;
    }

  private:
    const char* prefix_;
    size_t prefix_length_;
    char* value_;
    size_t size_;
    size_t matched_ = 0;  // bytes of the entry that agree with the prefix, then of the value
    bool differs_ = false;
};

// The value of DORVANE_KERNEL when the process started, in VALUE (at most SIZE - 1 bytes and a
// NUL); empty when unset, too long or unreadable.
DORVANE_AT_LOAD_TIME void forced_kernel(char* value, size_t size) {
    static constexpr char kPrefix[] = "DORVANE_KERNEL=";
    static constexpr char kEnvironment[] = "/proc/self/environ";
    value[0] = '\0';
    long environment =
        system_call(SYS_open, reinterpret_cast<long>(kEnvironment), O_RDONLY | O_CLOEXEC, 0);
    if (environment < 0) return;
    EntryValue entry(kPrefix, sizeof kPrefix - 1, value, size);
    char chunk[4096];
    long got;
    bool found = false;
    while (!found && (got = system_call(SYS_read, environment, reinterpret_cast<long>(chunk),
                                        sizeof chunk)) > 0) {
        for (long k = 0; k < got && !found; ++k)
            found = entry.take(chunk[k]);
    }
    if (!found) value[0] = '\0';
    system_call(SYS_close, environment, 0, 0);
}

DORVANE_AT_LOAD_TIME const KernelTable& chosen() {
    char forced[16];
    forced_kernel(forced, sizeof forced);
    for (const KernelTable* kernel : kKernels) {
        if (same_name(forced, kernel->name()) && supported(*kernel)) return *kernel;
    }
    for (const KernelTable* kernel : kKernels) {
        if (supported(*kernel)) return *kernel;
    }
    return kScalarKernel;
}

// The AVX-512 kernel's run functions have a faster form on processors with VBMI and VBMI2 (and
// the population count and carry-less product, which all of those have).
DORVANE_AT_LOAD_TIME bool vbmi_supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
           __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("pclmul");
}

DORVANE_AT_LOAD_TIME bool vbmi_runs_chosen() {
    return &chosen() == &kAvx512Kernel && vbmi_supported();
}

}  // namespace

bool runs_here(const KernelTable& kernel) {
    return supported(kernel);
}

// The answers of runs_pay and avx512_chosen, one of which the loader binds for each.
bool runs_pay_here() {
    return true;
}
bool runs_do_not_pay_here() {
    return false;
}

bool vbmi_runs_here() {
    return supported(kAvx512Kernel) && vbmi_supported();
}

}  // namespace dorvane::kernels

extern "C" {
// The resolvers, by the plain names the ifunc attributes below refer to.
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::css_block)
dorvane_resolve_css_block() {
    return dorvane::kernels::chosen().css_block;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::script_block)
dorvane_resolve_script_block() {
    return dorvane::kernels::chosen().script_block;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::tag_block)
dorvane_resolve_tag_block() {
    return dorvane::kernels::chosen().tag_block;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::tag_shape)
dorvane_resolve_tag_shape() {
    return dorvane::kernels::chosen().tag_shape;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::css_runs)
dorvane_resolve_css_runs() {
    if (dorvane::kernels::vbmi_runs_chosen()) return dorvane::kernels::css_runs_avx512_vbmi;
    return dorvane::kernels::chosen().css_runs;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::pack_kept)
dorvane_resolve_pack_kept() {
    if (dorvane::kernels::vbmi_runs_chosen()) return dorvane::kernels::pack_kept_avx512_vbmi;
    return dorvane::kernels::chosen().pack_kept;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(&dorvane::kernels::runs_pay_here)
dorvane_resolve_runs_pay() {
    if (dorvane::kernels::vbmi_runs_chosen()) return dorvane::kernels::runs_pay_here;
    return dorvane::kernels::runs_do_not_pay_here;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(&dorvane::kernels::runs_pay_here)
dorvane_resolve_avx512_chosen() {
    if (&dorvane::kernels::chosen() == &dorvane::kernels::kAvx512Kernel) {
        return dorvane::kernels::runs_pay_here;
    }
    return dorvane::kernels::runs_do_not_pay_here;
}
DORVANE_AT_LOAD_TIME
__attribute__((visibility("hidden"))) decltype(dorvane::kernels::KernelTable::name)
dorvane_resolve_active_kernel() {
    return dorvane::kernels::chosen().name;
}
}

namespace dorvane::kernels {

CssBits css_block(const char* text) __attribute__((ifunc("dorvane_resolve_css_block")));
TagBits tag_block(const char* text) __attribute__((ifunc("dorvane_resolve_tag_block")));
TagShape tag_shape(const char* text, bool two_blocks)
    __attribute__((ifunc("dorvane_resolve_tag_shape")));
CssRunBits css_runs(const char* text) __attribute__((ifunc("dorvane_resolve_css_runs")));
size_t pack_kept(const char* src, uint64_t keep, char* dst)
    __attribute__((ifunc("dorvane_resolve_pack_kept")));
bool runs_pay() __attribute__((ifunc("dorvane_resolve_runs_pay")));
const char* active_kernel() __attribute__((ifunc("dorvane_resolve_active_kernel")));
bool avx512_chosen() __attribute__((ifunc("dorvane_resolve_avx512_chosen")));
ScriptBits script_block(const char* text) __attribute__((ifunc("dorvane_resolve_script_block")));

}  // namespace dorvane::kernels
