// The library's minifiers against the straightforward algorithm in tests/reference/ (the same
// rules, every delimiter found by a fresh search) on random texts assembled from the pieces the
// rules care about. Any difference in a single byte fails, and the input is printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "minify.h"
#include "minify_support.hpp"
#include "reference/css.hpp"
#include "reference/html.hpp"

namespace {

using dorvane_test::css_region;
using dorvane_test::Destination;
using dorvane_test::html;
using dorvane_test::random_text;

// Pieces of stylesheets: structure, the words the substitutions and the zero-unit rule look
// for, strings, comments (closed or not), url() arguments, whitespace of every kind, and names
// and indentation longer than the blocks the library classifies at a time, and whole
// declarations, so that the substitutions meet their words often; escapes, the nesting selector,
// names that look like colours, descriptors, "@charset" rules and strings cut by a line break.
// clang-format off
constexpr std::string_view kCssPieces[] = {
    "a", "b", ".x", "#id", "*", "[t=v]", ":hover", "{", "}", ";", ":", ",", ">", "+", "~", "(",
    ")", "/", "!important", "@media", "@charset", " ", "  ", "\n", "\t", " \r\n ", "/*", "*/",
    "/* c */", "/**/", "\"", "'", "\"s  t\"", "'a;b}'", "\\", "\\\"", "url(", "URL( ", "url(a b)",
    "url('q')", "Url(x)", ":not(a)", "black", "white", "White", "bold", "bolder", "normal",
    "white-space",
    "font-weight", "FONT-WEIGHT", "flex", "-ms-flex", "--gap", "margin", "color", ":nth-child(1)",
    "0", "0px", "0em", "0pt", "0 px", "0.5", "-0.5", ".mt-0.active", "0%", "0pxyz", "calc(", "1",
    "e", "x", "p", "-", "\xc3\xa9", "@", "u",
    "-webkit-animation-timing-function-of-a-rather-long-custom-name-9", "\n                ",
    "\n                                                                        \t ",
    "{font-weight: normal", "{font-weight:bold;", "{color:black}", ";color: white", ":0.5em",
    "&", "& ", "\\31 ", "\\31\r\n", "\\a", "\\00004a ", "\\0000041", "\\'", "\\ ", "\\:", "\\\n", "\\;", "\\}",
    "Arial Black", "font-family:", "animation:", "grid-area:", "--theme:", "background-color",
    "-webkit-box-shadow:", "border-top", "@property --gap{syntax:'*';initial-value:0px}",
    "initial-value", "a/**/b", "#/**/a", "1/**/%", "1/**/.5", "/* c */@charset \"x\";", "@charset 'y' ;",
    "'cut\n", "\"cut\r\n", "\f", "url(a\\)b)", "%", "10",
};
// clang-format on

// Pieces of documents: tags of every trait, verbatim elements (closed or not, any case),
// style blocks, comments, attributes with quotes that hide ">", text, and tags and words longer
// than the spans the library scans and copies at a time.
// clang-format off
constexpr std::string_view kHtmlPieces[] = {
    "<p>", "</p>", "<div class=\"a > b\">", "</div>", "<b>", "</b>", "<i>", "</i>", "<br>",
    "<br/>", "<img src=x>", "<img src=x/>", "<li>", "</li>", "<td>", "<html>", "<head>", "<body>",
    "<title>", "</title>", "<meta a=b>", "<!DOCTYPE html>", "<!-- c -->", "<!--", "-->", "<!---->",
    "<", ">", "</", "/>", "<pre>", "</pre>", "<PRE class=a>", "</pre >", "<textarea>",
    "</textarea>", "<script>", "</script>", "<Script type='m'>", "<xmp>", "</xmp>", "<listing>",
    "</listing>", "<plaintext>", "<style>", "</style>", "<style media=\"x\">",
    "<span style=\"white-space: pre\">", "</span>", "<span>", "<a href='x\"y'>", "</a>",
    "<a id=x/>", "<x-el>", "<?php ?>", "\"", "'", "=", " ", "  ", "\n", "\t \r\n", "word", "w",
    "a{color:black; margin: 0px}", "/* c */", "&amp;", "\xc3\xa9",
    "<a title=\"an attribute value that runs on past sixty-four bytes of tag\" href='x'>",
    "a-word-longer-than-thirty-two-bytes-of-text",
    // Tags as a browser's tokenizer reads them: any letter case, whitespace or "/" after a
    // closing tag's name, a form feed after a name, names that only start like a special one.
    "<STYLE TYPE=\"text/css\">", "</STYLE>", "</style >", "</textarea/>", "<pre\fclass=x>",
    "<style-box>", "</pre\n>", "<Title>", "<iframe>", "</iframe>", "<noembed>", "</noembed>",
    "<noframes>", "</noframes>", "</script >", "</SCRIPT>",
    // Comments as a browser ends them, and a "<" before anything that opens no markup.
    "<!-->", "<!--->", "--!>", "--", "-", "<!x>", "<?x>", "</ x>", "< b", "<1", "<=",
    // Whitespace the structure around it decides: metadata in the text, the end of the body,
    // start tags that may carry generated content, elements made inline or preserving by their
    // own attributes.
    "<meta itemprop=x>", "<link rel=x>", "</body>", "</html>", "</HTML >", "</head>", "<q>",
    "</q>", "<wbr>", "&#8203;", "\xe2\x80\x8b", "\f", "\r", "<div style=\"display:inline\">",
    "<p style='DISPLAY: inline-block; white-space:pre'>", "<text xml:space=\"preserve\">",
    "</text>", "<td style=display:contents>", "<table>", "</table>", "<svg>", "</svg>", "<svg/>",
    "<g>", "<path d=x/>", "<foreignObject>", "<tspan>",
};
// clang-format on

std::string reference_css(const std::string& text, size_t n) {
    std::vector<char> out(n + 1);
    size_t length = dorvane::reference::minify_stylesheet(text.c_str(), out.data(), n);
    return std::string(out.data(), length);
}

std::string reference_html(const std::string& text) {
    std::vector<char> out(text.size() + 1);
    size_t length = dorvane::reference::minify_document(text.c_str(), out.data());
    return std::string(out.data(), length);
}

std::string reference_tag(const std::string& tag) {
    std::vector<char> out(tag.size() + 1);
    return std::string(out.data(),
                       dorvane::reference::normalise_tag(tag.c_str(), tag.size(), out.data()));
}

std::string library_tag(const std::string& tag) {
    Destination dst(tag.size() + 1);
    int64_t length = copy_tag(tag.c_str(), dst.data(), static_cast<int64_t>(tag.size()));
    return std::string(dst.data(), static_cast<size_t>(length));
}

// Short texts exercise every combination of neighbours; long ones make the library's
// remembered search results outlive many constructs, which is where a cache could go stale.
struct Shape {
    size_t texts;
    size_t pieces;
};

constexpr Shape kShapes[] = {{20000, 8}, {3000, 60}, {60, 2000}};

TEST(Differential, StylesheetsMatchTheReference) {
    std::mt19937 rng(1);
    for (Shape shape : kShapes) {
        for (size_t t = 0; t < shape.texts; ++t) {
            std::string text = random_text(rng, kCssPieces, shape.pieces);
            ASSERT_EQ(dorvane_test::css(text), reference_css(text, text.size())) << text;
        }
    }
}

// A region ends before the text does: the byte after it is consulted, never consumed.
TEST(Differential, StylesheetRegionsMatchTheReference) {
    std::mt19937 rng(2);
    for (size_t t = 0; t < 20000; ++t) {
        std::string text = random_text(rng, kCssPieces, 10);
        size_t n = std::uniform_int_distribution<size_t>(0, text.size())(rng);
        ASSERT_EQ(css_region(text, n), reference_css(text, n)) << text << " (first " << n << ")";
    }
}

TEST(Differential, DocumentsMatchTheReference) {
    std::mt19937 rng(3);
    for (Shape shape : kShapes) {
        for (size_t t = 0; t < shape.texts; ++t) {
            std::string text = random_text(rng, kHtmlPieces, shape.pieces);
            ASSERT_EQ(html(text), reference_html(text)) << text;
        }
    }
}

TEST(Differential, TagsMatchTheReference) {
    constexpr std::string_view kTagPieces[] = {"<a", " ",       "\n",    "  ", "=", "x",  "\"",
                                               "'",  "\"v w\"", "'v>w'", "/",  ">", "/>", "b=c"};
    std::mt19937 rng(4);
    for (size_t t = 0; t < 20000; ++t) {
        std::string tag = random_text(rng, kTagPieces, 8);
        ASSERT_EQ(library_tag(tag), reference_tag(tag)) << tag;
    }
}

}  // namespace
