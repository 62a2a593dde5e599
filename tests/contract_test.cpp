// The buffer contract on random inputs of every kind: output fits the source length plus one,
// is terminated where the returned length says, never grows, and is the same on a second call.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "minify.h"
#include "minify_support.hpp"

namespace {

using dorvane_test::Destination;
using dorvane_test::random_text;

// Pieces that open, close or trigger the rules, mixed with ordinary bytes.
constexpr std::string_view kMarkupPieces[] = {"<",
                                              ">",
                                              "<!--",
                                              "-->",
                                              "<pre>",
                                              "</pre>",
                                              "<PRE class=x>",
                                              "<style",
                                              "<style>",
                                              "</style>",
                                              "<script>",
                                              "</SCRIPT >",
                                              "<textarea>",
                                              "</textarea>",
                                              "<b>",
                                              "</b>",
                                              "<div>",
                                              "</li>",
                                              "<img src=x/>",
                                              "<br />",
                                              "<!DOCTYPE html>",
                                              "<div style='white-space:pre'>",
                                              "</div>",
                                              "<xmp>",
                                              "</listing>",
                                              "\"",
                                              "'",
                                              "=",
                                              " ",
                                              "  ",
                                              "\n",
                                              "\t",
                                              "/",
                                              "a",
                                              "text",
                                              "\xc3\xa9",
                                              "a{color : black ; }",
                                              "0px",
                                              "/*",
                                              "*/"};

constexpr std::string_view kStylePieces[] = {"/*",
                                             "*/",
                                             "{",
                                             "}",
                                             ";",
                                             ":",
                                             "0",
                                             "0.5",
                                             "px",
                                             "em",
                                             ".",
                                             "#",
                                             "@",
                                             "-",
                                             "black",
                                             "white",
                                             "bold",
                                             "normal",
                                             "font-weight",
                                             "white-space",
                                             "bolder",
                                             ":nth-child(1)",
                                             "--x",
                                             "url(",
                                             ")",
                                             "(",
                                             "'",
                                             "\"",
                                             "\\",
                                             " ",
                                             "  ",
                                             "\t",
                                             "\n",
                                             ",",
                                             ">",
                                             "a",
                                             "*",
                                             "[x]",
                                             "calc(",
                                             "%",
                                             "\xe2\x80\x94",
                                             "!important"};

// Runs one minifier on a fresh buffer per call, so two calls on the same text share nothing but
// whatever the library itself might keep. The size check is an EXPECT because the fatal ASSERT
// macros need a function that returns void. A kind other than the three leaves the length at 0.
std::string minify_whole(std::string_view kind, const std::string& text) {
    // One byte more than the source holds an output of equal length plus its terminator; empty
    // text still gets a one-byte buffer.
    Destination dst(text.size() + 1);
    size_t length = 0;
    if (kind == "html") length = minify_html(text.c_str(), dst.data());
    if (kind == "css") length = minify_css(text.c_str(), dst.data(), text.size());
    // The length passed is 0 even for long text, as the copy does not depend on it.
    if (kind == "js") length = minify_js(text.c_str(), dst.data(), 0);
    std::string out = dst.result(length);
    EXPECT_LE(out.size(), text.size());
    return out;
}

TEST(Contract, EveryMinifierFitsItsBufferAndHoldsNoState) {
    std::mt19937 rng(20261218);
    // Both bounds are inclusive, so a count of 0 also feeds in empty text.
    std::uniform_int_distribution<size_t> count(0, 60);
    for (int round = 0; round < 3000; ++round) {
        std::string markup = random_text(rng, kMarkupPieces, count(rng));
        std::string style = random_text(rng, kStylePieces, count(rng));
        // Pointers avoid copying the strings, and all four pairs must have one type for the braced
        // list to deduce. Markup also goes through the CSS minifier, which then meets tags and
        // attributes where it expects rules. Over 3000 rounds this makes 12000 inputs, each
        // minified twice.
        for (auto [kind, text] : {std::pair{"html", &markup}, std::pair{"css", &style},
                                  std::pair{"js", &style}, std::pair{"css", &markup}}) {
            std::string first = minify_whole(kind, *text);
            EXPECT_EQ(minify_whole(kind, *text), first) << kind << " on \"" << *text << '"';
            // This also sees the size failure raised inside minify_whole, and stops at the first
            // bad input instead of reporting thousands.
            if (testing::Test::HasFailure()) return;
        }
    }
}

// A style region is minified with only the byte after it consulted: whatever follows that
// byte cannot change the output, and nothing is written past the region's own room.
TEST(Contract, CssRegionsStayInsideTheirBytes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> count(0, 40);
    for (int round = 0; round < 3000; ++round) {
        // The added 1 guarantees at least one non-empty piece; with empty text, size() - 1 below
        // would wrap round to a huge upper bound.
        std::string text = random_text(rng, kStylePieces, count(rng) + 1);
        // n stops at size() - 1, so the byte after the region is a real character and not the
        // terminator. For "{a;}" n runs from 0 to 3, and n = 2 makes the region "{a" with ";"
        // after it.
        size_t n = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
        // The two sources agree on their first n + 1 bytes and may differ from there on. In the
        // example above, other starts with "{a;" and goes on with a random tail, which may be
        // empty.
        std::string other = text.substr(0, n + 1) + random_text(rng, kStylePieces, count(rng));
        std::string outputs[2];
        for (int k = 0; k < 2; ++k) {
            const std::string& source = k == 0 ? text : other;
            // The buffer is sized for the region, not for the whole source, so a call that ran on
            // into the tail could exceed it.
            Destination dst(n + 1);
            outputs[k] = dst.result(minify_css(source.c_str(), dst.data(), n));
            EXPECT_LE(outputs[k].size(), n);
        }
        EXPECT_EQ(outputs[0], outputs[1]) << "region of " << n << " bytes of \"" << text << '"';
        if (testing::Test::HasFailure()) return;
    }
}

TEST(Contract, CopyTagNeverGrowsItsSpan) {
    std::mt19937 rng(11);
    for (int round = 0; round < 3000; ++round) {
        std::string text = random_text(rng, kMarkupPieces, static_cast<size_t>(1 + round % 20));
        // The span may end in the middle of a tag or be empty. The signed type matches copy_tag's
        // count, so a negative result can be caught below.
        auto n = static_cast<int64_t>(std::uniform_int_distribution<size_t>(0, text.size())(rng));
        Destination dst(text.size() + 1);
        int64_t written = copy_tag(text.c_str(), dst.data(), n);
        // These checks are fatal because written is used as an index next, and it must lie between
        // 0 and n. As n is at most text.size(), the index stays inside the buffer even when the
        // whole text is copied.
        ASSERT_GE(written, 0);
        ASSERT_LE(written, n) << '"' << text << "\" n=" << n;
        dst.data()[written] = '\0';  // copy_tag writes no terminator
    }
}

// No function keeps state: threads minifying different buffers get the serial results.
TEST(Contract, ThreadsOnDifferentBuffersGetTheSerialResults) {
    std::mt19937 rng(5);
    std::vector<std::string> pages;
    for (int k = 0; k < 64; ++k)
        pages.push_back(random_text(rng, kMarkupPieces, 400));
    // The reference results are complete before any thread starts.
    std::vector<std::string> serial;
    for (const std::string& page : pages)
        serial.push_back(minify_whole("html", page));
    // All four lists exist up front and the outer vector is never resized, so the references held
    // by the threads stay valid. Each thread writes only its own list and merely reads pages, so
    // no lock is needed.
    std::vector<std::vector<std::string>> parallel(4);
    std::vector<std::thread> threads;
    for (auto& results : parallel) {
        threads.emplace_back([&pages, &results] {
            for (int repeat = 0; repeat < 20; ++repeat) {
                // Clearing keeps the list at one entry per page, in page order, so it lines up
                // with serial; the comparison sees the last pass.
                results.clear();
                for (const std::string& page : pages) {
                    std::vector<char> dst(page.size() + 1);
                    minify_html(page.c_str(), dst.data());
                    // The string is built up to the first zero byte, not from the returned length,
                    // so a misplaced terminator would show as a difference from serial.
                    results.emplace_back(dst.data());
                }
            }
        });
    }
    // Joining must come before the comparison, which reads what the threads write, and destroying
    // a thread that is still joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& results : parallel)
        EXPECT_EQ(results, serial);
}

TEST(MinifyJs, CopiesTheTextWhateverTheLengthArgumentSays) {
    EXPECT_EQ(minify_whole("js", ""), "");
    const char* script = "if (a) {\n  // note\n  b();\n}\n";
    // The '?' fill means the closing zero byte has to come from minify_js, not from the vector's
    // initial contents.
    std::vector<char> dst(std::strlen(script) + 1, '?');
    // The script has 28 bytes; passing 3 still returns 28, with the comment and line breaks kept.
    EXPECT_EQ(minify_js(script, dst.data(), 3), std::strlen(script));
    EXPECT_STREQ(dst.data(), script);
}

}  // namespace
