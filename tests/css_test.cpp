// The stylesheet minifier, fed whole stylesheets and regions of longer texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "minify.h"
#include "minify_support.hpp"

namespace {

using dorvane_test::Case;
using dorvane_test::css;
using dorvane_test::css_region;

class Css : public testing::TestWithParam<Case> {};

TEST_P(Css, Minifies) {
    EXPECT_EQ(css(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    WhitespaceAndPunctuation, Css,
    testing::Values(Case{"a { color : black ; }", "a{color:#000}"}, Case{"a , b { }", "a,b{}"},
                    Case{"a > b ~ c{}", "a>b~c{}"}, Case{"a  b{}", "a b{}"},
                    Case{"a\n\tb{}", "a b{}"}, Case{"a + b{}", "a + b{}"},
                    // The NUL after a whole stylesheet counts as a separator.
                    Case{"a{}  ", "a{}"}, Case{"a  ", "a"}, Case{"  a{}", "a{}"},
                    Case{"a{color:red;}", "a{color:red}"}, Case{"a{color:red; }", "a{color:red}"},
                    Case{"a{b:c !important}", "a{b:c!important}"},
                    Case{"a{b:rgba(0, 0, 0, 0.5)}", "a{b:rgba(0,0,0,.5)}"}, Case{"", ""},
                    // An encoding declaration counts only as '@charset "'.
                    Case{"@charset  \"UTF-8\" ;\na{}", "@charset \"UTF-8\";a{}"},
                    Case{"@import \"a.css\" ;", "@import\"a.css\";"}));

INSTANTIATE_TEST_SUITE_P(
    Comments, Css,
    testing::Values(Case{"/* c */a{}", "a{}"}, Case{"/** c **/a{}", "a{}"},
                    Case{"a{b:c} /* x */ d{e:f}", "a{b:c}d{e:f}"},
                    // An unterminated comment is ordinary text.
                    Case{"/* open", "/* open"}, Case{"a{} /*/ b", "a{}/*/b"},
                    // A comment between two words must not glue them together.
                    Case{"a{margin:0 /* top */1px}", "a{margin:0 1px}"},
                    Case{"a{margin:0 /* top */ 1px}", "a{margin:0 1px}"},
                    Case{".a /* x */.b{}", ".a .b{}"},
                    // Nor without whitespace, in a value; a selector's words stay as written.
                    Case{"a{border:1px solid/**/red;font:12px/* size */serif}",
                         "a{border:1px solid red;font:12px serif}"},
                    Case{"a{margin:1px/* c */2px}", "a{margin:1px 2px}"},
                    Case{".a/**/.b,div/**/p{}", ".a.b,divp{}"},
                    Case{"a{margin: /* x */ 0px}", "a{margin: 0}"}));

INSTANTIATE_TEST_SUITE_P(
    Substitutions, Css,
    testing::Values(Case{"p{font-weight:bold;white-space:nowrap}",
                         "p{font-weight:700;white-space:nowrap}"},
                    Case{"h1{font-weight:bolder}", "h1{font-weight:bolder}"},
                    Case{"a{font-weight:normal}", "a{font-weight:400}"},
                    Case{"a{FONT-WEIGHT : bold !important}", "a{FONT-WEIGHT:700!important}"},
                    Case{"a{border:1px solid white}", "a{border:1px solid #fff}"},
                    Case{"a{background:linear-gradient(white,black)}",
                         "a{background:linear-gradient(#fff,#000)}"},
                    Case{"@media print{.x{color:black}}", "@media print{.x{color:#000}}"},
                    Case{"li:nth-child(1){x:y}", "li:first-child{x:y}"},
                    Case{"a{color:Black}", "a{color:Black}"}));

// Keywords are replaced only as whole words in the values where they mean the same thing.
INSTANTIATE_TEST_SUITE_P(
    SubstitutionsKeepOtherWords, Css,
    testing::Values(Case{"a{color:whitesmoke}", "a{color:whitesmoke}"},
                    Case{".blackout{x:y}", ".blackout{x:y}"}, Case{".abnormal{}", ".abnormal{}"},
                    Case{".text-white{color:white}", ".text-white{color:#fff}"},
                    Case{".bg-black,.border-white{}", ".bg-black,.border-white{}"},
                    Case{".fw-bold{font-weight:bold}", ".fw-bold{font-weight:700}"},
                    Case{".fw-normal,.fst-normal{}", ".fw-normal,.fst-normal{}"},
                    Case{":root{--bs-white-rgb:255,255,255}", ":root{--bs-white-rgb:255,255,255}"},
                    Case{"p{white-space:normal}", "p{white-space:normal}"},
                    Case{"p{font-style:normal;line-height:normal}",
                         "p{font-style:normal;line-height:normal}"},
                    Case{"a{font:bold 1em x}", "a{font:bold 1em x}"},
                    Case{"a{color:var(--white)}", "a{color:var(--white)}"},
                    Case{"a{x:white(1)}", "a{x:white(1)}"}, Case{"black{}", "black{}"},
                    Case{"a:not(.white){}", "a:not(.white){}"},
                    Case{"@media (color:black){}", "@media (color:black){}"}));

INSTANTIATE_TEST_SUITE_P(
    StringsAndUrls, Css,
    testing::Values(Case{"a{content:'x   y'}", "a{content:'x   y'}"},
                    Case{"a{content:\"black /* no */ : 0px\"}",
                         "a{content:\"black /* no */ : 0px\"}"},
                    Case{"a{content:\"a\\\"  b\"}", "a{content:\"a\\\"  b\"}"},
                    Case{"a{content:'x  y", "a{content:'x  y"},
                    Case{"a{background:url(black.png)}", "a{background:url(black.png)}"},
                    Case{"a{background:URL( a  b.png )}", "a{background:URL( a  b.png )}"},
                    Case{"a{b:url(\"x  y\")  no-repeat}", "a{b:url(\"x  y\") no-repeat}"},
                    // A ";" inside a url does not end the declaration.
                    Case{"a{background:url(x;y) black}", "a{background:url(x;y) #000}"},
                    Case{"a{b:url(open", "a{b:url(open"}));

INSTANTIATE_TEST_SUITE_P(ZeroUnits, Css,
                         testing::Values(Case{"a{margin: 0px}", "a{margin:0}"},
                                         Case{"a{margin: 0 px}", "a{margin:0}"},
                                         Case{"a{margin:0em 0ex 0pt}", "a{margin:0 0 0}"},
                                         Case{"a{margin:0 0px}", "a{margin:0 0}"},
                                         // A tab is no space to the pattern.
                                         Case{"a{margin:\t0px}", "a{margin:0px}"},
                                         // The rule comes before the whitespace rules.
                                         Case{"a{ 0px}", "a{ 0}"}, Case{" 0px", " 0"}));

// The unit stays where it ends no token, inside parentheses and in custom properties.
INSTANTIATE_TEST_SUITE_P(
    ZeroUnitsKept, Css,
    testing::Values(Case{"a{x: 0pxyz}", "a{x:0pxyz}"},
                    Case{"a{animation: 0 exit 1s}", "a{animation:0 exit 1s}"},
                    Case{"a{x: 0em%}", "a{x:0em%}"},
                    Case{"a{width:calc(100% - 0px)}", "a{width:calc(100% - 0px)}"},
                    Case{"a{width:max( 0px, 1em)}", "a{width:max( 0px,1em)}"},
                    Case{"@media (min-width: 0px){}", "@media (min-width:0px){}"},
                    Case{"a{--gap: 0px;margin: 0px}", "a{--gap:0px;margin:0}"},
                    Case{"a{--uk-position-margin-offset: 0px}",
                         "a{--uk-position-margin-offset:0px}"},
                    // "flex: 1 0" would read the 0 as the shrink factor.
                    Case{"a{flex: 1 0px;flex-basis: 0px}", "a{flex:1 0px;flex-basis:0}"},
                    Case{"a{-webkit-flex:1 0px}", "a{-webkit-flex:1 0px}"}));

INSTANTIATE_TEST_SUITE_P(LeadingZeros, Css,
                         testing::Values(Case{"a{opacity:0.5}", "a{opacity:.5}"},
                                         Case{"a{margin:-0.5em}", "a{margin:-.5em}"},
                                         Case{"a{width:10.5em}", "a{width:10.5em}"},
                                         Case{"a{x:0.0}", "a{x:.0}"},
                                         Case{"a{x:1 0.5}", "a{x:1 .5}"}, Case{"0.5", ".5"},
                                         // A zero that ends a name is not a number.
                                         Case{".mt-0.active{}", ".mt-0.active{}"},
                                         Case{".a0.b{}", ".a0.b{}"}));

// Whitespace that is a descendant combinator survives; declarations are untouched by this.
INSTANTIATE_TEST_SUITE_P(
    DescendantCombinators, Css,
    testing::Values(Case{".a :hover{}", ".a :hover{}"},
                    Case{".form-select[multiple] option{}", ".form-select[multiple] option{}"},
                    Case{"a  *{}", "a *{}"}, Case{"[x] [y]{}", "[x] [y]{}"},
                    Case{"a:not(.b) .c{}", "a:not(.b) .c{}"}, Case{"a ::before{}", "a ::before{}"},
                    Case{".a :hover , b{}", ".a :hover,b{}"},
                    Case{"a{color : red ; .b :hover{x : y}}", "a{color:red;.b :hover{x:y}}"},
                    Case{"a[title=\"{\"] b{}", "a[title=\"{\"] b{}"}));

TEST(CssRegion, WhitespaceAtTheEndIsASpaceBeforeTheFollowingTag) {
    EXPECT_EQ(css_region("a  </style>", 3), "a ");
}

TEST(CssRegion, NothingCrossesTheRegionsEnd) {
    // A comment, a keyword and a zero length that would end past the region stay text.
    EXPECT_EQ(css_region("/* x</style> */", 4), "/* x");
    EXPECT_EQ(css_region("a{color:black}", 11), "a{color:bla");
    EXPECT_EQ(css_region("a{margin: 0px}", 12), "a{margin:0p");
    EXPECT_EQ(css_region("a{content:'x  y'}", 13), "a{content:'x ");
}

TEST(CssRegion, ACountPastTheTextsEndStopsAtItsNul) {
    std::string text = "a  b";
    dorvane_test::Destination dst(text.size() + 1);
    EXPECT_EQ(dst.result(minify_css(text.c_str(), dst.data(), 1000)), "a b");
}

TEST(CssRegion, OnlyTheByteRightAfterTheRegionIsConsulted) {
    std::string a = "a{margin:0 1px} b  \"tail one   ";
    std::string b = "a{margin:0 1px} b  \"two/*";
    ASSERT_EQ(a.substr(0, 20), b.substr(0, 20));
    EXPECT_EQ(css_region(a, 19), css_region(b, 19));
}

TEST(ReplaceStr, ReplacesAMatchAndAdvancesBothPositions) {
    const char* src = "x:black;";
    char dst[16];
    std::memset(dst, '?', sizeof dst);
    int64_t i = 2;
    int64_t o = 1;
    EXPECT_TRUE(replace_str(src, dst, &i, &o, "black", "#000"));
    EXPECT_EQ(i, 7);
    EXPECT_EQ(o, 5);
    EXPECT_STREQ(dst + 1, "#000");  // the replacement is copied with its NUL
    EXPECT_EQ(dst[0], '?');
}

TEST(ReplaceStr, ChangesNothingWithoutAWholeMatch) {
    char dst[8];
    std::memset(dst, '?', sizeof dst);
    for (const char* src : {"blac", "Black", "xblack", ""}) {
        int64_t i = 0;
        int64_t o = 0;
        EXPECT_FALSE(replace_str(src, dst, &i, &o, "black", "#000")) << src;
        EXPECT_EQ(i, 0);
        EXPECT_EQ(o, 0);
        EXPECT_EQ(dst[0], '?');
    }
}

}  // namespace
