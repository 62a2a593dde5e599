// The script token pass: the cases where a gap, a slash or a comment is easy to misread.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "minify.h"
#include "minify_support.hpp"

namespace {

using dorvane_test::Destination;

std::string tokens(std::string_view source, int goal, size_t n) {
    std::string text(source);
    Destination dst(n + 1);
    return dst.result(minify_js_tokens(text.c_str(), dst.data(), n, goal));
}

std::string script(std::string_view source) {
    return tokens(source, DORVANE_JS_SCRIPT, source.size());
}

std::string module(std::string_view source) {
    return tokens(source, DORVANE_JS_MODULE, source.size());
}

struct GoalCase {
    std::string_view input;
    std::string_view expected;
    int goal = DORVANE_JS_SCRIPT;
};

std::ostream& operator<<(std::ostream& out, const GoalCase& c) {
    return out << '"' << c.input << (c.goal == DORVANE_JS_MODULE ? "\" (module)" : "\"");
}

class Tokens : public testing::TestWithParam<GoalCase> {};

TEST_P(Tokens, Minify) {
    const GoalCase& c = GetParam();
    EXPECT_EQ(tokens(c.input, c.goal, c.input.size()), c.expected);
}

constexpr int kModule = DORVANE_JS_MODULE;

// A line break stays wherever a semicolon could be inserted or a restricted production ends.
INSTANTIATE_TEST_SUITE_P(
    LineBreaks, Tokens,
    testing::Values(GoalCase{"x = a\n++b", "x=a\n++b"}, GoalCase{"return\nx", "return\nx"},
                    GoalCase{"i++\nj", "i++\nj"}, GoalCase{"a = b\n(c)", "a=b\n(c)"},
                    GoalCase{"a = b\n[c]", "a=b\n[c]"}, GoalCase{"a\n+b", "a\n+b"},
                    GoalCase{"1\n.5", "1\n.5"}, GoalCase{"a /* one\ntwo */ b", "a\nb"},
                    GoalCase{"a // note\nb", "a\nb"}, GoalCase{"a\n.b\n?.c", "a.b?.c"},
                    GoalCase{"f(a,\n  b\n)", "f(a,b)"}, GoalCase{"x = {\n  a: 1\n}\n", "x={a:1}"},
                    GoalCase{"a\n? b\n: c", "a?b:c"}, GoalCase{"a &&\nb\n|| c", "a&&b||c"},
                    GoalCase{"f = x =>\n{}", "f=x=>{}"},
                    GoalCase{"a\xE2\x80\xA8"
                             "b",
                             "a\nb"}));

// Elsewhere a gap goes, unless its neighbours would read as one token.
INSTANTIATE_TEST_SUITE_P(
    Joins, Tokens,
    testing::Values(
        GoalCase{"a + +b", "a+ +b"}, GoalCase{"a - -b", "a- -b"}, GoalCase{"a + ++b", "a+ ++b"},
        GoalCase{"a++ + b", "a++ +b"}, GoalCase{"x = a / /re/.source", "x=a/ /re/.source"},
        GoalCase{"x = 1 .toString()", "x=1 .toString()"}, GoalCase{"x = a ? .5 : 1", "x=a? .5:1"},
        GoalCase{"x = /re/ in y", "x=/re/ in y"}, GoalCase{"return 'a' in b", "return'a'in b"},
        GoalCase{"a < !b", "a< !b"}, GoalCase{"a <! --b", "a<! --b"}, GoalCase{"a-- > b", "a-- >b"},
        GoalCase{"a < /b/.x", "a< /b/.x"},
        GoalCase{"a\xC2\xA0"
                 "=\t1",
                 "a=1"},
        GoalCase{"a /**/ b", "a b"}, GoalCase{"x = a ?? =>b", "x=a?? =>b"},
        GoalCase{"x = 0x1e + 1", "x=0x1e +1"},
        GoalCase{"x = 0x1e+ +1, y = 1e+ +1", "x=0x1e+ +1,y=1e+ +1"},
        GoalCase{"x = 5. in y", "x=5. in y"}, GoalCase{"\t# !x", " # !x"}));

// A slash divides after an operand and opens a regex where an operand may start: after ")"
// of a statement head, after a block's "}", after keywords such as of, default and yield.
INSTANTIATE_TEST_SUITE_P(
    Slashes, Tokens,
    testing::Values(
        GoalCase{"if (a) /b  c/.test(d)", "if(a)/b  c/.test(d)"},
        GoalCase{"x = (a) / b / c", "x=(a)/b/c"},
        GoalCase{"a = b\n/c  d/g.exec(e)", "a=b\n/c d/g.exec(e)"},
        GoalCase{"{}\n/a  b/.test(c)", "{}\n/a  b/.test(c)"},
        GoalCase{"x = {}\n/a  b/g", "x={}\n/a b/g"},
        GoalCase{"function f() {}\n/a  b/.test(c)", "function f(){}\n/a  b/.test(c)"},
        GoalCase{"x = function () {}\n/a  b/g", "x=function(){}\n/a b/g"},
        GoalCase{"for (const x of /a  b/g.exec(s)) ;", "for(const x of/a  b/g.exec(s));"},
        GoalCase{"var of = 4, g = 2; x = of /g; s = 'a  b'", "var of=4,g=2;x=of/g;s='a  b'"},
        GoalCase{"export default /a  b/g", "export default/a  b/g", kModule},
        GoalCase{"x = { if() { return /a  b/ } }", "x={if(){return/a  b/}}"},
        GoalCase{"x = /[/]  a/", "x=/[/]  a/"}, GoalCase{"x = a\n/**/ /b  c/g", "x=a\n/b c/g"},
        GoalCase{"x = {a: b ? {} : {}}\n/c  d/g", "x={a:b?{}:{}}\n/c d/g"},
        GoalCase{"foo: function f() {}\n/x  y/.test(z)", "foo:function f(){}\n/x  y/.test(z)"},
        GoalCase{"x = class extends {a: 1}.b {}\n/c  d/g", "x=class extends{a:1}.b{}\n/c d/g"},
        GoalCase{"x = tag`a  ${ b }  c` / 2", "x=tag`a  ${b}  c`/2"}));

// yield and await are keywords only inside generators and async functions (await everywhere
// in a module); elsewhere they are names, and a slash after them divides.
INSTANTIATE_TEST_SUITE_P(
    ContextualWords, Tokens,
    testing::Values(GoalCase{"var yield = 1, g = 2; x = yield /g; s = \"a/b  c\"",
                             "var yield=1,g=2;x=yield/g;s=\"a/b  c\""},
                    GoalCase{"var await = 4, g = 2; x = await /g; s = 'a  b'",
                             "var await=4,g=2;x=await/g;s='a  b'"},
                    GoalCase{"function* g() { yield /a  b/g }", "function*g(){yield/a  b/g}"},
                    GoalCase{"async function f() { await /a  b/g }",
                             "async function f(){await/a  b/g}"},
                    GoalCase{"function* g() { function f() { yield /a; s = 'a  b' } }",
                             "function*g(){function f(){yield/a;s='a  b'}}"},
                    GoalCase{"await /a  b/g.exec(s)", "await/a  b/g.exec(s)", kModule},
                    GoalCase{"class A { static { } *g() { yield /a  b/ } }",
                             "class A{static{}*g(){yield/a  b/}}"}));

// Strings, templates (with substitutions nested in substitutions) and regexes are copied.
INSTANTIATE_TEST_SUITE_P(Literals, Tokens,
                         testing::Values(GoalCase{"t = `a  ${ b  +  `c  ${ d }  e` }  f`",
                                                  "t=`a  ${b+`c  ${d}  e`}  f`"},
                                         GoalCase{"x = `${ {a: 1}.a }` / 2", "x=`${{a:1}.a}`/2"},
                                         GoalCase{"s = '</script>  <!--'; t = \"a  // b\"",
                                                  "s='</script>  <!--';t=\"a  // b\""},
                                         GoalCase{"s = 'a\\\n  b'", "s='a\\\n  b'"},
                                         GoalCase{"s = 'a\xE2\x80\xA8  b'",
                                                  "s='a\xE2\x80\xA8  b'"}));

// "<!--" and a "-->" that opens a line are comments in a classic script, operators in a module.
INSTANTIATE_TEST_SUITE_P(
    HtmlComments, Tokens,
    testing::Values(GoalCase{"x = 1 <!-- c\ny = 2\n--> d\nz", "x=1\ny=2\nz"},
                    GoalCase{"x = 1 <!-- c\ny = 2\n--> d\nz", "x=1<!--c\ny=2\n-->d\nz", kModule},
                    GoalCase{"--> first line\nx", "x"}, GoalCase{"a\n-- > b", "a\n-- >b"},
                    GoalCase{"x = a-- > b", "x=a-- >b"}));

// The byte-order mark and the hashbang line are copied; what follows is minified.
INSTANTIATE_TEST_SUITE_P(
    Prologue, Tokens,
    testing::Values(GoalCase{"#!/usr/bin/env node\n// c\nx  =  1", "#!/usr/bin/env node\nx=1"},
                    GoalCase{"#!/usr/bin/env node\n)", "#!/usr/bin/env node\n)"},
                    GoalCase{"\xEF\xBB\xBF  var  a", "\xEF\xBB\xBFvar a"}));

// What the pass cannot decide, it copies unchanged from the gap before it to the end.
INSTANTIATE_TEST_SUITE_P(
    Uncertain, Tokens,
    testing::Values(GoalCase{"function* g() { x => yield / 2; a  =  b }",
                             "function*g(){x=>yield / 2; a  =  b }"},
                    GoalCase{"a  =  'b\n c", "a=  'b\n c"}, GoalCase{"a  =  /b\n/", "a=  /b\n/"},
                    GoalCase{"a  /*  b", "a  /*  b"},
                    GoalCase{"a  =  `b ${ c }  d", "a=`b ${c }  d"},
                    GoalCase{"x = 1 ;  @dec  class  A {}", "x=1;  @dec  class  A {}"},
                    GoalCase{"a ) b  c", "a ) b  c"}));

TEST(TokensContract, ReadsOnlyTheFirstNBytes) {
    EXPECT_EQ(tokens("a  b  c", DORVANE_JS_SCRIPT, 4), "a b");
    EXPECT_EQ(tokens("x  =  'a  b'", DORVANE_JS_SCRIPT, 0), "");
}

// A stack of brackets deeper than the pass keeps is copied from where it overflows.
TEST(TokensContract, DeepNestingIsCopiedFromWhereTheStackEnds) {
    std::string shallow = std::string(100, '(') + "a  +  b" + std::string(100, ')');
    EXPECT_EQ(script(shallow), std::string(100, '(') + "a+b" + std::string(100, ')'));
    std::string deep = std::string(5000, '[') + "a  +  b";
    EXPECT_EQ(script(deep), deep);
}

// Names and whitespace are found 64 bytes at a time: runs that cross those blocks or end the
// text, a name that goes on with an escape or a non-ASCII byte after its ASCII run, and names
// that keywords begin or end.
TEST(TokensRuns, RunsEndWhereTheirBytesDo) {
    const std::string name(70, 'a'), blanks(70, ' ');
    struct Case {
        std::string input, expected;
    };
    const Case cases[] = {
        {"x = " + name + " / 2 / 1", "x=" + name + "/2/1"},
        {"a" + blanks + "\n" + blanks + "b", "a\nb"},
        {"a" + blanks + "b", "a b"},
        {"xy = '" + name + "' + z", "xy='" + name + "'+z"},  // far past the block before
        {"xy = 1 /* " + name + " */ + z", "xy=1+z"},
        {"a" + blanks + "/**/" + blanks + "\n++b", "a\n++b"},
        {"return x", "return x"},
        {"ab\\u0063d = 1", "ab\\u0063d=1"},
        {"x = " + name + "\\u{62} / 2", "x=" + name + "\\u{62}/2"},
        {"caf\xC3\xA9 = 1", "caf\xC3\xA9=1"},
        {"instanceof_ / 2 / 1", "instanceof_/2/1"},
        {"x = a.return / 2 / 1", "x=a.return/2/1"},
        {"if (a) /re/.test(b)", "if(a)/re/.test(b)"},
        {"class A { static x = 1; get [k]() {} }", "class A{static x=1;get[k](){}}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script(c.input), c.expected) << c.input;
}

// A comment's "*/" and its line terminators are found sixteen bytes at a time: closes and line
// ends at every distance from the "/*", among lone "*" and "/" bytes, a line end right before
// the close or just after it (which the comment does not hold), and no close at all.
TEST(TokensRuns, CommentsEndAtTheirClose) {
    struct Case {
        std::string input, expected;
    };
    for (size_t length = 0; length < 40; ++length) {
        const std::string stars(length, '*'), slashes(length, '/'), blanks(length, ' ');
        const Case cases[] = {
            {"a /*" + stars + "*/ b", "a b"},
            {"a /*" + slashes + "*/ b", "a b"},
            {"a /*" + blanks + "\n*/ b", "a\nb"},
            {"a /*" + blanks + "*/ b\n", "a b"},
            {"a /*" + blanks + "*/\nb", "a\nb"},
            {"a /*" + stars + "\xE2\x80\xA8*/ b", "a\nb"},
            {"a /*" + blanks + "\xE2\x80\x83*/ b", "a b"},
            {"a /*" + stars, "a /*" + stars},
            {"a /*" + slashes + "*", "a /*" + slashes + "*"},
        };
        for (const Case& c : cases)
            EXPECT_EQ(script(c.input), c.expected) << c.input;
    }
}

// A run of member accesses is taken in one step after a name: what follows it must still be
// read as after an operand ("/" divides), and anything unusual inside it (a gap, an escape, a
// digit, "?.") must be left to the pass's token-at-a-time steps.
TEST(TokensRuns, MemberChainsEndAsOperands) {
    struct Case {
        std::string_view input, expected;
    };
    const Case cases[] = {
        {"x = a.b.c / 2 / 1", "x=a.b.c/2/1"},
        {"typeof a.b / 2 / 1", "typeof a.b/2/1"},
        {"let.a / 2 / 1", "let.a/2/1"},
        {"a.if.return / 2 / 1", "a.if.return/2/1"},
        {"a.b\\u0063.d / 2 / 1", "a.b\\u0063.d/2/1"},
        {"a.b\n.c\n/2/ 1", "a.b.c\n/2/1"},
        {"a.b.5", "a.b.5"},
        {"a.b?.c.d / 2 / 1", "a.b?.c.d/2/1"},
        {"x = a.$b._c.d1 / 2 / 1", "x=a.$b._c.d1/2/1"},
        {"({ a: b.c / 2 / 1 })", "({a:b.c/2/1})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(script(c.input), c.expected) << c.input;
}

// Output is never longer than input, and a second pass changes nothing.
TEST(TokensContract, SecondPassIsAFixedPoint) {
    for (std::string_view text :
         {"x = a\n++b", "a + +b", "if (a) /b  c/.test(d)", "t = `a  ${ b }  f`", "return\nx",
          "x = 1 <!-- c\ny = 2\n--> d\nz", "a\n-- > b", "a < ! --b"}) {
        std::string once = script(text);
        EXPECT_LE(once.size(), text.size());
        EXPECT_EQ(script(once), once) << text;
        EXPECT_EQ(module(module(text)), module(text)) << text;
    }
}

}  // namespace
