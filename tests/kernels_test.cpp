// The block classifiers: every kernel this processor runs answers as the scalar reference does,
// and the library runs the kernel DORVANE_KERNEL names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "kernels/kernel_table.hpp"
#include "kernels/kernels.hpp"

extern "C" const char* dorvane_probe_active_kernel();

namespace {

using dorvane::kernels::KernelTable;

const KernelTable* const kKernels[] = {&dorvane::kernels::kSse2Kernel,
                                       &dorvane::kernels::kAvx2Kernel,
                                       &dorvane::kernels::kAvx512Kernel};

// Blocks of the bytes the stop sets tell apart, their neighbours in ASCII and either case, and
// any byte at all; the byte before and after each block included.
std::string random_window(std::mt19937& rng) {
    constexpr std::string_view kAlphabet =
        " \t\n\r\f\v\x01\x1f!\"'()*+,-./09:;<=>@AZ[\\]^_`az{|}~\x7f\x80\xc3\xff"
        "bBwWnNuUrRyYlL";
    std::uniform_int_distribution<size_t> pick(0, kAlphabet.size() - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::string window(dorvane::kernels::kBlock + 2, ' ');
    for (char& c : window)
        c = rng() % 4 == 0 ? static_cast<char>(any(rng)) : kAlphabet[pick(rng)];
    return window;
}

TEST(Kernels, EachAgreesWithTheScalarReference) {
    const KernelTable& reference = dorvane::kernels::kScalarKernel;
    for (const KernelTable* kernel : kKernels) {
        if (!dorvane::kernels::runs_here(*kernel)) {
            std::printf("kernel %s: not run, this processor lacks it\n", kernel->name());
            continue;
        }
        SCOPED_TRACE(kernel->name());
        std::mt19937 rng(7);
        for (int round = 0; round < 100000; ++round) {
            std::string window = random_window(rng);
            const char* block = window.data() + 1;
            auto css = kernel->css_block(block);
            auto expected_css = reference.css_block(block);
            ASSERT_EQ(css.stops, expected_css.stops) << window;
            ASSERT_EQ(css.whitespace, expected_css.whitespace) << window;
            auto tag = kernel->tag_block(block);
            auto expected_tag = reference.tag_block(block);
            for (unsigned of = 0; of < dorvane::kernels::kTagClasses; ++of)
                ASSERT_EQ(tag.of[of], expected_tag.of[of]) << "class " << of << ": " << window;
        }
    }
}

// The contract and differential tests run once per kernel with DORVANE_KERNEL set: this makes
// sure the variable really chooses the kernel in a library loaded as libdorvane is.
TEST(Kernels, TheEnvironmentChoosesTheKernel) {
    const char* forced = std::getenv("DORVANE_KERNEL");
    const KernelTable* best = &dorvane::kernels::kScalarKernel;
    for (const KernelTable* kernel : kKernels) {
        if (dorvane::kernels::runs_here(*kernel)) best = kernel;
    }
    if (forced == nullptr) {
        EXPECT_STREQ(dorvane_probe_active_kernel(), best->name());
        return;
    }
    for (const KernelTable* kernel : kKernels) {
        if (std::string_view(forced) == kernel->name() && !dorvane::kernels::runs_here(*kernel))
            GTEST_SKIP() << "this processor cannot run the " << forced << " kernel";
    }
    EXPECT_STREQ(dorvane_probe_active_kernel(), forced);
}

}  // namespace
