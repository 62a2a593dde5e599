// The whitespace test and delimited spans.
#include <gtest/gtest.h>

#include <cstdint>

#include "minify.h"

namespace {

TEST(IsSpc, IsTrueForExactlyTabLineFeedCarriageReturnAndSpace) {
    for (int code = -128; code < 128; ++code) {
        char c = static_cast<char>(code);
        bool expected = c == '\t' || c == '\n' || c == '\r' || c == ' ';
        EXPECT_EQ(is_spc(c), expected) << "code " << code;
    }
}

struct SpanCase {
    const char* text;
    const char* open;
    const char* close;
    int64_t expected;
};

class Accept : public testing::TestWithParam<SpanCase> {};

TEST_P(Accept, MeasuresTheSpanToTheFirstClosingDelimiter) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(accept(c.text, c.open, c.close), c.expected)
        << '"' << c.text << "\" with \"" << c.open << "\" and \"" << c.close << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Accept,
    testing::Values(
        SpanCase{"<!-- a -->rest", "<!--", "-->", 10}, SpanCase{"<!---->", "<!--", "-->", 7},
        // The search starts after the opening delimiter: the two never overlap.
        SpanCase{"<!-->", "<!--", "-->", -1}, SpanCase{"<pre>x", "<pre>", "</pre>", -1},
        SpanCase{"<p", "<", ">", -1}, SpanCase{"<>", "<", ">", 2},
        // The first occurrence counts, even right after a partial match.
        SpanCase{"/** note **/", "/*", "*/", 12}, SpanCase{"<!-- x --->", "<!--", "-->", 11},
        SpanCase{"<", "<!--", "-->", -1}, SpanCase{"", "<", ">", -1},
        SpanCase{"<STYLE>a</style>", "<style", "</style>", -1}, SpanCase{" <a>", "<", ">", -1},
        // An empty opening matches at once; an empty closing never matches.
        SpanCase{"ab>", "", ">", 3}, SpanCase{"<a>", "<", "", -1},
        // Bytes from 0x80 up are ordinary bytes.
        SpanCase{"<\xc3\xa9>", "<", ">", 4}));

}  // namespace
