// The block classifiers: every kernel this processor runs answers as the scalar reference does,
// and the library runs the kernel DORVANE_KERNEL names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "js_lexemes.hpp"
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

TEST(Kernels, EachScriptClassifierAgreesWithTheScalarReference) {
    const auto& reference = dorvane::kernels::kScalarKernel;
    for (const KernelTable* kernel : kKernels) {
        if (!dorvane::kernels::runs_here(*kernel)) continue;
        SCOPED_TRACE(kernel->name());
        std::mt19937 rng(11);
        for (int round = 0; round < 100000; ++round) {
            std::string window = random_window(rng);
            auto bits = kernel->script_block(window.data());
            auto expected = reference.script_block(window.data());
            ASSERT_EQ(bits.name, expected.name) << window;
            ASSERT_EQ(bits.spacing, expected.spacing) << window;
            ASSERT_EQ(bits.line, expected.line) << window;
            ASSERT_EQ(bits.plain, expected.plain) << window;
        }
    }
}

// The scalar reference itself, on the bytes at the edges of its sets.
TEST(Kernels, TheScriptClassifierMarksNamesSpacingAndLines) {
    constexpr std::string_view kEdges = "aAzZ09_$`@[{/:\\#\x80 \t\n\v\f\r\x08\x0e";
    std::string block(dorvane::kernels::kBlock, '+');
    block.replace(0, kEdges.size(), kEdges);
    auto bits = dorvane::kernels::kScalarKernel.script_block(block.data());
    EXPECT_EQ(bits.name, 0xffu);                    // the eight bytes of "aAzZ09_$"
    EXPECT_EQ(bits.spacing, uint64_t{0x3f} << 17);  // " \t\n\v\f\r"
    EXPECT_EQ(bits.line, (uint64_t{1} << 19) | (uint64_t{1} << 22));  // "\n" and "\r"
}

// The last bytes of a text are classified a byte at a time with the pass's own byte classes
// (js_lexemes.hpp): they must mark what the classifier marks, for every byte.
TEST(Kernels, TheScriptClassifierAgreesWithThePassByteClasses) {
    using namespace dorvane::js;
    for (int first = 0; first < 256; first += 64) {
        std::string block(dorvane::kernels::kBlock, '\0');
        for (int k = 0; k < 64; ++k)
            block[static_cast<size_t>(k)] = static_cast<char>(first + k);
        auto bits = dorvane::kernels::kScalarKernel.script_block(block.data());
        for (unsigned k = 0; k < 64; ++k) {
            char c = block[k];
            SCOPED_TRACE(first + static_cast<int>(k));
            EXPECT_EQ((bits.name >> k & 1) != 0, has_class(c, kNameByte));
            EXPECT_EQ((bits.spacing >> k & 1) != 0, has_class(c, kBlankByte | kLineByte));
            EXPECT_EQ((bits.line >> k & 1) != 0, has_class(c, kLineByte));
            EXPECT_EQ((bits.plain >> k & 1) != 0, has_class(c, kPlainByte));
        }
    }
}

// The run functions of a kernel, and of the AVX-512 kernel's faster form where it runs.
struct RunFunctions {
    const char* name;
    dorvane::kernels::CssRunBits (*css_runs)(const char* text);
    size_t (*pack_kept)(const char* src, uint64_t keep, char* dst);
};

std::vector<RunFunctions> run_functions_here() {
    std::vector<RunFunctions> found;
    for (const KernelTable* kernel : kKernels) {
        if (dorvane::kernels::runs_here(*kernel))
            found.push_back({kernel->name(), kernel->css_runs, kernel->pack_kept});
    }
    if (dorvane::kernels::vbmi_runs_here()) {
        found.push_back({"avx512 with vbmi", dorvane::kernels::css_runs_avx512_vbmi,
                         dorvane::kernels::pack_kept_avx512_vbmi});
    }
    return found;
}

// Windows of pieces the run bits tell apart (the patterns of up to four bytes among them) and of
// any byte at all; three bytes after each window, as the classifier reads them.
template <class Random>
std::string random_run_window(Random& rng) {
    constexpr std::string_view kPieces[] = {
        "bla", "whi",  "bol", "nor", "bhi", "wla", "url(", "URL(", "uRl(", ":nt", "/*",
        "0.",  "0px",  "0em", "0pt", "0 ",  "e",   "x",    "\\",   "\"",   "'",   "{",
        "}",   "(",    ")",   ";",   ":",   "-",   "_",    " ",    "\t",   "\n",  "\r",
        "\f",  "\x01", "#",   ".",   "@",   "*",   "&",    "]",    "[",    "|",   "^",
        "~",   ">",    ",",   "!",   "/",   "a",   "Z",    "9",    "\x80", "\xff"};
    std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::string window;
    while (window.size() < dorvane::kernels::kBlock + 16) {
        if (rng() % 8 == 0) {
            window += static_cast<char>(any(rng));
        } else {
            window += kPieces[pick(rng)];
        }
    }
    window.resize(dorvane::kernels::kBlock + 16);
    return window;
}

TEST(Kernels, RunBitsAgreeWithTheScalarReference) {
    const KernelTable& reference = dorvane::kernels::kScalarKernel;
    for (const RunFunctions& kernel : run_functions_here()) {
        SCOPED_TRACE(kernel.name);
        std::mt19937 rng(8);
        for (int round = 0; round < 100000; ++round) {
            std::string window = random_run_window(rng);
            auto bits = kernel.css_runs(window.data());
            auto expected = reference.css_runs(window.data());
            ASSERT_EQ(std::memcmp(&bits, &expected, sizeof bits), 0) << window;
        }
    }
}

TEST(Kernels, PackingKeepsTheKeptBytesInOrder) {
    for (const RunFunctions& kernel : run_functions_here()) {
        SCOPED_TRACE(kernel.name);
        std::mt19937_64 rng(9);
        for (int round = 0; round < 20000; ++round) {
            std::string source = random_run_window(rng);
            // Sparse, dense and empty masks, and runs of kept bytes.
            uint64_t keep = rng();
            if (round % 4 == 1) keep &= rng();
            if (round % 4 == 2) keep |= rng();
            if (round % 4 == 3) keep = round % 8 == 3 ? 0 : ~uint64_t{0} << (rng() % 64);
            std::string expected;
            for (unsigned k = 0; k < dorvane::kernels::kBlock; ++k) {
                if ((keep >> k) & 1) expected += source[k];
            }
            std::string packed(dorvane::kernels::kBlock + 16, '\0');
            size_t length = kernel.pack_kept(source.data(), keep, packed.data());
            ASSERT_EQ(packed.substr(0, length), expected);
        }
    }
}

// The contract and differential tests run once per kernel with DORVANE_KERNEL set: this makes
// sure the variable really chooses the kernel in a library loaded as libdorvane is.
TEST(Kernels, TheEnvironmentChoosesTheKernel) {
    const char* forced = std::getenv("DORVANE_KERNEL");
    std::string_view name = forced == nullptr ? "" : forced;
    const KernelTable* best = &dorvane::kernels::kScalarKernel;
    const KernelTable* named = name == best->name() ? best : nullptr;
    for (const KernelTable* kernel : kKernels) {
        if (dorvane::kernels::runs_here(*kernel)) best = kernel;
        if (name == kernel->name()) named = kernel;
    }
    // Unset, empty or the name of no kernel: the best one this processor runs.
    if (named == nullptr) {
        EXPECT_STREQ(dorvane_probe_active_kernel(), best->name());
        return;
    }
    if (!dorvane::kernels::runs_here(*named))
        GTEST_SKIP() << "this processor cannot run the " << name << " kernel";
    EXPECT_STREQ(dorvane_probe_active_kernel(), named->name());
}

}  // namespace
