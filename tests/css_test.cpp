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
                    Case{"a{margin: /* x */ 0px}", "a{margin: 0}"}));

// Dropping a comment never makes one token of two: in a value a space keeps them apart, in a
// selector (where a space is a combinator) an empty comment does. ".a/**/b" is no valid
// selector, and must not become ".ab", which is.
INSTANTIATE_TEST_SUITE_P(
    CommentsBetweenTokens, Css,
    testing::Values(Case{".a/**/b{}", ".a/**/b{}"},
                    Case{"div/* x */p,.a/**/\\62{}", "div/**/p,.a/**/\\62{}"},
                    Case{"#/**/a,x/**/(b){}", "#/**/a,x/**/(b){}"},
                    Case{"@keyframes k{50/**/%{}}", "@keyframes k{50/**/%{}}"},
                    // Where nothing joins, the comment goes.
                    Case{".a/**/.b,a/**/:hover,.c/**/ .d{}", ".a.b,a:hover,.c .d{}"},
                    Case{"a{color:#/**/fff;width:10/**/%;x:var/**/(--y)}",
                         "a{color:# fff;width:10 %;x:var (--y)}"},
                    Case{"a{margin:1/**/.5em 2/**/.x}", "a{margin:1 .5em 2.x}"}));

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

// "&", the nesting selector, is a compound of its own: the space after or before it is a
// descendant combinator.
INSTANTIATE_TEST_SUITE_P(
    Nesting, Css,
    testing::Values(Case{".a{& :hover{}}", ".a{& :hover{}}"}, Case{".a{.b &{}}", ".a{.b &{}}"},
                    Case{".a{[x] & .c{color : red}}", ".a{[x] & .c{color:red}}"},
                    Case{".a{&  >  .b{}&:hover{}}", ".a{&>.b{}&:hover{}}"}));

// "\" and the byte after it are part of the word they stand in, and so is the one whitespace
// byte that ends a hex escape: no rule sees a quote, space, ";", "(" or zero inside an escape.
INSTANTIATE_TEST_SUITE_P(
    Escapes, Css,
    testing::Values(
        // An escaped quote opens no string: the later string keeps its spaces.
        Case{".before\\:content-\\[\\'\\'\\]::before{x:y}\n.a{content:' / '}",
             ".before\\:content-\\[\\'\\'\\]::before{x:y}.a{content:' / '}"},
        Case{".a\\ {x:y}", ".a\\ {x:y}"},
        // Class "10" with class "b"; class "1" with a descendant ".b"; CR LF ends an escape as one.
        Case{".\\31 0.b{}", ".\\31 0.b{}"}, Case{".\\31  .b{}", ".\\31  .b{}"},
        Case{".\\31\r\n.b{}", ".\\31\r\n.b{}"}, Case{".\\31\r\n .b{}", ".\\31\r\n .b{}"},
        // At most six hex digits: the space after the seventh is a combinator again.
        Case{".\\0000031 .b{}", ".\\0000031 .b{}"},
        Case{".a\\:0.5,[x] \\62{}", ".a\\:0.5,[x] \\62{}"}, Case{"a{x:y\\;}", "a{x:y\\;}"},
        // An escaped "(" opens no parentheses, an escaped ")" does not end a url.
        Case{".a\\({margin: 0px}", ".a\\({margin:0}"},
        Case{"a{background:url(a\\)  b)}", "a{background:url(a\\)  b)}"},
        Case{"a{color:\\31 black}", "a{color:\\31 black}"}, Case{"a{b:c\\", "a{b:c\\"}));

// A string ends at an unescaped line break, as a browser ends a bad string: the line break stays,
// and what follows is minified as stylesheet again.
INSTANTIATE_TEST_SUITE_P(
    StringsCutByALineBreak, Css,
    testing::Values(Case{"a{content:'x\n;color : white}b{c:'a  b'}",
                         "a{content:'x\n;color:#fff}b{c:'a  b'}"},
                    Case{"a{content:\"x\r\n  y}", "a{content:\"x\r\n y}"},
                    Case{"a{content:'x\fy;color:black}", "a{content:'x\fy;color:#000}"},
                    // An escaped line break continues the string.
                    Case{"a{content:'x\\\r\ny  z'}", "a{content:'x\\\r\ny  z'}"}));

// "black" and "white" become colours only in the properties that take one (the list in README);
// elsewhere they may be names.
INSTANTIATE_TEST_SUITE_P(
    ColourWordsAsNames, Css,
    testing::Values(
        Case{"a{font-family:arial black;font:12px Arial black}",
             "a{font-family:arial black;font:12px Arial black}"},
        Case{"a{animation:white 1s;grid-area:black;counter-reset:white}",
             "a{animation:white 1s;grid-area:black;counter-reset:white}"},
        Case{"a{container-name:black;view-transition-name:white;stroke-dasharray:white}",
             "a{container-name:black;view-transition-name:white;stroke-dasharray:white}"},
        Case{"a{--theme: white}@container style(--theme: white){a{color:white}}",
             "a{--theme:white}@container style(--theme:white){a{color:#fff}}"},
        Case{"a{background-color:white;border-top:1px solid black;outline:white;fill:white}",
             "a{background-color:#fff;border-top:1px solid #000;outline:#fff;fill:#fff}"},
        Case{"a{-webkit-box-shadow:0 0 1px black;text-decoration:underline white;COLOR:black}",
             "a{-webkit-box-shadow:0 0 1px #000;text-decoration:underline #fff;COLOR:#000}"},
        Case{"a{stroke:black;caret-color:white;column-rule-color:black;borderline:black}",
             "a{stroke:#000;caret-color:#fff;column-rule-color:#000;borderline:black}"}));

// A "@charset" rule counts only at the very start of a stylesheet; one that dropping the comments
// or whitespace before it would move there goes with them.
INSTANTIATE_TEST_SUITE_P(
    CharsetRules, Css,
    testing::Values(Case{"/* theme */\n@charset \"iso-8859-1\";\na{}", "a{}"},
                    Case{"\n@charset 'x' /* c */ ;/**/@charset \"y\";a{}", "a{}"},
                    Case{"@charset \"x\";/**/@charset \"y\";", "@charset \"x\";@charset \"y\";"},
                    Case{"a{}/**/@charset \"x\";", "a{}@charset \"x\";"},
                    // One that is no plain rule keeps a space before it.
                    Case{"/**/@charset \"a\\\"b\";a{}", " @charset \"a\\\"b\";a{}"},
                    Case{"/**/@charset \"x\"", " @charset \"x\""}));

// A registered property's initial value keeps its tokens: it may end up in a calc().
TEST(CssDescriptors, InitialValueKeepsItsUnit) {
    EXPECT_EQ(css("@property --gap{syntax:'*';initial-value: 0px;inherits:false}a{margin: 0px}"),
              "@property --gap{syntax:'*';initial-value:0px;inherits:false}a{margin:0}");
}

// The pass decides 64 bytes at a time where it can: each rule gives the same output wherever it
// falls in such a window, across its end included. The cases stand after a selector of every
// length from 1 to 150 and before enough declarations for the windows to reach them.
TEST(CssWindows, EachRuleAtEveryOffset) {
    const Case kCases[] = {
        {"{margin: 0px}", "{margin:0}"},
        {"{margin:0em;padding: 1px  0pt}", "{margin:0;padding:1px 0}"},
        {"{flex: 1 1 0px}", "{flex:1 1 0px}"},
        {"{color: white;font-weight: bold}", "{color:#fff;font-weight:700}"},
        {"{margin:-0.5em 0.25em}", "{margin:-.5em .25em}"},
        {"{content: \"a ; { b\" ;  }", "{content:\"a ; { b\"}"},
        {"{content:'x\\'y' }", "{content:'x\\'y'}"},
        {"{width:calc( (1px + 0px) * 2 )}", "{width:calc( (1px + 0px) * 2 )}"},
        {" a  [x]  b{top:0}", " a [x] b{top:0}"},
        {" :hover  .b :first-child{}", " :hover .b :first-child{}"},
        {"{a:b/* c */;d:e}", "{a:b;d:e}"},
        // The space before a '"' stays only after "@charset".
        {"{}@charset  \"x\";", "{}@charset \"x\";"},
        {"{content: \"\\e012\" ;--x:at  \"y\"}", "{content:\"\\e012\";--x:at\"y\"}"},
        // A parenthesis in a string, after an escape, nests nothing: the zero length after the
        // ")" loses its unit.
        {"{a:f(\\2 '(' );margin: 0px}", "{a:f(\\2 '(');margin:0}"},
    };
    const std::string rest = "a{" + std::string(200, ';') + "}";
    // The semicolons before "}": all but the last stay.
    const std::string rest_minified = "a{" + std::string(199, ';') + "}";
    for (const Case& rule : kCases) {
        for (size_t length = 1; length <= 150; ++length) {
            std::string selector(length + 1, 'x');
            selector[0] = '.';
            std::string text = selector;
            text.append(rule.input).append(rest);
            std::string expected = selector;
            expected.append(rule.expected).append(rest_minified);
            ASSERT_EQ(css(text), expected) << text;
        }
    }
}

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
