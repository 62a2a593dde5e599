// Internal pieces checked against independent references.
#include <gtest/gtest.h>
#include <regex.h>

#include <random>
#include <string>

#include "css.hpp"
#include "text.hpp"

namespace {

// The zero-unit matcher must mean exactly what the POSIX pattern it replaces means.
TEST(ZeroUnitMatcher, AgreesWithThePosixPatternOnRandomText) {
    regex_t pattern;
    ASSERT_EQ(regcomp(&pattern, "^[: ] *0 *[ep][xtm]", 0), 0);
    std::mt19937 rng(42);
    // Texts shaped like the pattern, each part sometimes replaced by a near miss.
    const std::string parts[] = {": \ta", "  \t", "00a ", "  \t", "epxa", "xtmep", "px0 ;"};
    std::uniform_int_distribution<size_t> repeat(0, 2);
    int matches = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        for (const std::string& choices : parts) {
            for (size_t k = repeat(rng); k > 0; --k) {
                text += choices[std::uniform_int_distribution<size_t>(0, choices.size() - 1)(rng)];
            }
        }
        regmatch_t match;
        size_t expected = regexec(&pattern, text.c_str(), 1, &match, 0) == 0
                              ? static_cast<size_t>(match.rm_eo)
                              : 0;
        ASSERT_EQ(dorvane::match_zero_unit(text.c_str(), text.size()), expected)
            << '"' << text << '"';
        matches += expected > 0;
    }
    regfree(&pattern);
    EXPECT_GT(matches, 1000);  // the shapes really reach the pattern
}

TEST(ZeroUnitMatcher, NeverReadsPastItsBytes) {
    EXPECT_EQ(dorvane::match_zero_unit(": 0px", 4), 0u);
    EXPECT_EQ(dorvane::match_zero_unit(": 0px", 5), 5u);
    EXPECT_EQ(dorvane::match_zero_unit(":", 0), 0u);
}

// Forward queries must answer what a fresh search from the same position would.
TEST(ForwardFinder, AnswersLikeAFreshSearch) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int k = 0; k < 40; ++k)
            text += "*/a"[coin(rng) % 3];
        dorvane::ForwardFinder finder(text.data(), text.size(), "*/");
        for (size_t from = 0; from <= text.size(); from += 1 + static_cast<size_t>(coin(rng))) {
            size_t expected = text.find("*/", from);
            ASSERT_EQ(finder.next(from), expected == std::string::npos ? dorvane::npos : expected)
                << text << " from " << from;
        }
    }
}

}  // namespace
