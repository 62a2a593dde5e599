// Internal pieces checked against independent references.
#include <gtest/gtest.h>
#include <regex.h>

#include <random>
#include <string>
#include <vector>

#include "css.hpp"
#include "html.hpp"
#include "html_elements.hpp"
#include "js_joins.hpp"
#include "js_words.hpp"
#include "kernels/kernel_table.hpp"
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

// The sixteen-byte finders answer as a search a byte at a time does, for stops of every kind
// (whitespace, "=", "<", quotes) anywhere in texts of every length around their step; and the
// vectors they compare with hold their byte in every lane.
TEST(Finders, AgreeWithAByteSearch) {
#if defined(__SSE2__)
    for (unsigned c = 0; c < 128; ++c) {
        __m128i splat = dorvane::splat16(static_cast<char>(c));
        unsigned same = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(splat, _mm_set1_epi8(static_cast<char>(c)))));
        ASSERT_EQ(same, 0xffffu) << c;
    }
#endif
    const std::string alphabet = "ab<>= \t\n\r\f\"'*/";
    auto first_of = [](const std::string& text, size_t from, size_t end, const std::string& set) {
        size_t found = text.find_first_of(set, from);
        return found == std::string::npos || found >= end ? end : found;
    };
    std::mt19937 rng(3);
    for (int round = 0; round < 50000; ++round) {
        std::string text(std::uniform_int_distribution<size_t>(0, 80)(rng), 'a');
        for (char& c : text)
            c = rng() % 3 == 0 ? alphabet[rng() % alphabet.size()] : 'x';
        size_t from = text.empty() ? 0 : rng() % (text.size() + 1);
        size_t end = from + (text.size() == from ? 0 : rng() % (text.size() - from + 1));
        const char* bytes = text.c_str();
        ASSERT_EQ((dorvane::find_any_within<' ', '\t', '\n', '\r', '\f', '='>(bytes, from, end,
                                                                              text.size())),
                  first_of(text, from, end, std::string(" \t\n\r\f=")))
            << text;
        ASSERT_EQ((dorvane::find_any<'<', ' ', '\t', '\n', '\r'>(bytes, from, text.size())),
                  first_of(text, from, text.size(), "< \t\n\r"))
            << text;
        for (char c : {'>', '"', '\''}) {
            size_t near = text.find(c, from);
            if (near == std::string::npos || near >= from + 64) near = dorvane::npos;
            ASSERT_EQ(dorvane::find_nearby(bytes, from, text.size(), c), near) << text;
        }
        size_t pair = text.find("*/", from);
        ASSERT_EQ((dorvane::find_pair<'*', '/'>(bytes, from, text.size())),
                  pair == std::string::npos ? text.size() : pair)
            << text;
    }
}

// Where a tag ends as a browser's tokenizer finds it, a byte at a time: a quote opens a value
// only where one is expected (after "=" and any whitespace), and an unquoted value runs to the
// next whitespace whatever it holds.
size_t tag_end_by_bytes(const std::string& tag) {
    auto is_tag_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    bool expect_value = false;
    bool in_unquoted = false;
    for (size_t k = 1; k < tag.size(); ++k) {
        char c = tag[k];
        if (c == '>') return k;
        if (is_tag_space(c)) {
            in_unquoted = false;
        } else if (expect_value && (c == '"' || c == '\'')) {
            size_t close = tag.find(c, k + 1);
            if (close == std::string::npos) return tag.find('>', k);  // first ">" after all
            k = close;
            expect_value = false;
        } else if (expect_value) {
            expect_value = false;
            in_unquoted = true;
        } else if (c == '=' && !in_unquoted) {
            expect_value = true;
        }
    }
    return std::string::npos;
}

// A tag's shape read from its block's bits is either unsettled or what a reading of its bytes
// finds: its end, its name's end, whether its whitespace is normal and whether it has a colon.
// Every kernel this processor runs reads the same shape as the scalar one, settled or not.
TEST(TagShape, AgreesWithAByteAtATimeReading) {
    using dorvane::kernels::KernelTable;
    const KernelTable* const kernels[] = {&dorvane::kernels::kSse2Kernel,
                                          &dorvane::kernels::kAvx2Kernel,
                                          &dorvane::kernels::kAvx512Kernel};
    std::mt19937 rng(11);
    const std::string parts[] = {"a", "=",  "\"", "'",  " ",        "  ",   "\n", "\f", "/",
                                 ">", "x:", "y",  "l:", "=\"v w\"", "='v'", "= ", "\t", "b=c"};
    const std::string attributes[] = {
        " href=\"/a/b c\"", " class='x y'",        " id=z", " hidden", " style=\"display: inline\"",
        " title=\"it's\"",  "\n  alt='say \"hi\"'"};
    std::uniform_int_distribution<size_t> pick(0, std::size(parts) - 1);
    constexpr size_t kBlock = dorvane::kernels::kBlock;
    int settled = 0;
    int settled_in_two = 0;
    for (int round = 0; round < 200000; ++round) {
        // Tags of one block or two, followed by text that may hold quotes and ">" of its own.
        std::string tag = "<p";
        if (round % 2 == 0) {
            for (int k = std::uniform_int_distribution<int>(0, 12)(rng); k > 0; --k)
                tag += parts[pick(rng)];
        } else {  // longer, of attributes mostly written as usual
            for (int k = std::uniform_int_distribution<int>(2, 14)(rng); k > 0; --k)
                tag +=
                    rng() % 8 == 0 ? parts[pick(rng)] : attributes[rng() % std::size(attributes)];
        }
        tag += '>';
        std::string block = tag;
        while (block.size() < 2 * kBlock)
            block += "t'\">"[rng() % 8 % 4 == 0 ? rng() % 4 : 0];
        bool two_blocks = round % 16 != 0;  // sometimes only one block is readable
        auto shape = dorvane::kernels::kScalarKernel.tag_shape(block.c_str(), two_blocks);
        for (const KernelTable* kernel : kernels) {
            if (!dorvane::kernels::runs_here(*kernel)) continue;
            auto other = kernel->tag_shape(block.c_str(), two_blocks);
            ASSERT_EQ(other.end, shape.end) << kernel->name() << ": " << tag;
            if (other.end == 0) continue;
            ASSERT_EQ(other.name_end, shape.name_end) << kernel->name() << ": " << tag;
            ASSERT_EQ(other.normal, shape.normal) << kernel->name() << ": " << tag;
            ASSERT_EQ(other.may_have_own_style, shape.may_have_own_style)
                << kernel->name() << ": " << tag;
        }
        if (shape.end == 0) continue;
        ++settled;
        settled_in_two += shape.end >= kBlock;
        ASSERT_TRUE(two_blocks || shape.end < kBlock) << tag;
        size_t end = tag_end_by_bytes(block);
        ASSERT_EQ(shape.end, end) << tag;
        std::string inside = block.substr(0, end + 1);
        ASSERT_EQ(shape.name_end, inside.find_first_of("/> \t\n\r\f", 1)) << tag;
        bool normal = true;
        for (size_t k = inside.find_first_of(" \t\n\r"); k != std::string::npos;
             k = inside.find_first_of(" \t\n\r", k + 1)) {
            normal &= inside[k] == ' ' &&
                      std::string(" \t\n\r>/").find(inside[k + 1]) == std::string::npos &&
                      std::string(" \t\n\r").find(inside[k - 1]) == std::string::npos;
        }
        ASSERT_EQ(shape.normal, normal) << tag;
        // A colon is needed for a style; a "y" with one is enough to look at the attributes.
        bool colon = inside.find(':') != std::string::npos;
        bool has_y = inside.find('y') != std::string::npos;
        ASSERT_EQ(shape.may_have_own_style,
                  colon && (has_y || inside.find("l:") != std::string::npos))
            << tag;
    }
    // Most of the tags are settled, some in two blocks; the rest are left to the bytes.
    EXPECT_GT(settled, 50000);
    EXPECT_GT(settled_in_two, 2000);
}

// The markup pass's two copies write the same output: the one for any processor, which reads
// tags through the kernel table, and the one compiled for AVX-512 with the tag reading inline.
// The documents mix tags of one block and of two, quoting that the bits cannot settle, text,
// whitespace (runs of both longer than a step of their scans) and the elements read apart, and
// end anywhere, so tags also fall where no whole block is readable.
TEST(MarkupPass, CopiesAgree) {
    if (!dorvane::kernels::runs_here(dorvane::kernels::kAvx512Kernel)) GTEST_SKIP();
    const std::string pieces[] = {
        "<p>",
        "</p>",
        "<div class=\"a b\">",
        "</div >",
        "<span id=x>",
        "</SPAN>",
        " ",
        "\n    ",
        "words",
        "a b  c",
        "<a href='/x?y=1&z=2' title=\"it's\">",
        "</a>",
        "<pre> x\n  y </pre>",
        "<!-- a comment -->",
        "<script>if (a < b) f(\"</p>\")</script>",
        "<style>p { color : red }</style>",
        "<svg><circle r=1/><desc>d</desc></svg>",
        "<img src=a.png alt=\"\">",
        "<br/>",
        "<td>",
        "</table>",
        "<b style=\"display: inline-block\">",
        "<p style='white-space: pre'>",
        "<i data-long=\"0123456789 0123456789 0123456789 0123456789 0123456789 0123456789\">",
        "<x y=\"a>b\" z='c>d'>",
        "<q a=b\"c d='e'>",
        "<",
        ">",
        "=\"",
        "<textarea>  a  </textarea>",
        "</body>",
        "</html>",
        "<!DOCTYPE html>",
        "<input\tname=q\fvalue=1 >",
        "<LI>",
        "<meta charset=utf-8>",
        "<hr style=\"display:inline\">",
        // Runs longer than a step of the scans, with lone spaces and breaks across their edges.
        "one two three four five six seven eight nine ten eleven twelve thirteen",
        "wordwithoutanyspacewordwithoutanyspacewordwithoutanyspacewordwithout",
        std::string(40, ' ') + "\r\n" + std::string(30, '\t'),
        "x\x01y\x0c z",
    };
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
    for (int round = 0; round < 20000; ++round) {
        std::string document;
        for (int k = std::uniform_int_distribution<int>(1, 40)(rng); k > 0; --k)
            document += pieces[pick(rng)];
        for (auto scripts : {dorvane::InlineScripts::kept, dorvane::InlineScripts::minified}) {
            std::string by_kernel(document.size() + 1, '\0');
            std::string avx512(document.size() + 1, '\0');
            by_kernel.resize(dorvane::minify_document_by(document.c_str(), by_kernel.data(),
                                                         scripts, dorvane::MarkupPass::by_kernel));
            avx512.resize(dorvane::minify_document_by(document.c_str(), avx512.data(), scripts,
                                                      dorvane::MarkupPass::avx512));
            ASSERT_EQ(avx512, by_kernel) << document;
        }
    }
}

// A name in any letter case has the traits of its lower-case form, and a byte that only looks
// like a letter or digit once its case bit is set (a control byte for a digit, "@" for "`") is
// no match.
// The joining rule's table of byte classes answers for every pair of bytes as the rules do,
// and a byte said to join with nothing before it joins with no byte.
TEST(JoinTable, EveryPairJoinsAsItsBytesDo) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            char x = static_cast<char>(a), y = static_cast<char>(b);
            ASSERT_EQ(dorvane::js::join_rules(x, y), dorvane::js::join_rules_of(x, y))
                << a << " " << b;
            if (dorvane::js::never_joins_as_next(y)) {
                ASSERT_EQ(dorvane::js::join_rules_of(x, y), 0u) << a << " " << b;
            }
        }
    }
}

// The keyword lookup with masked loads finds what the byte loop finds: every keyword, the
// names one byte shorter or longer, and names that share a keyword's slot but not its bytes.
TEST(WordTable, MaskedCompareAgreesWithTheByteLoop) {
    using dorvane::js::word_of;
    using dorvane::js::word_of_within;
    std::vector<std::string> names = {"a", "ifx", "i", "in_", "x", "of", "o", "getter", "sett"};
    for (const char* word :
         {"typeof", "void",     "delete", "new",     "in",      "instanceof", "case",     "var",
          "const",  "else",     "do",     "try",     "finally", "debugger",   "import",   "if",
          "while",  "with",     "switch", "catch",   "for",     "break",      "continue", "return",
          "throw",  "function", "class",  "extends", "default", "export",     "yield",    "await",
          "of",     "let",      "async",  "static",  "get",     "set",        "accessor"}) {
        std::string name = word, longer = name, other_first = name, same_slot = name;
        longer.push_back('s');
        other_first[0] = '_';
        for (size_t k = 2; k < same_slot.size(); ++k)
            same_slot[k] = 'z';
        names.push_back(name);
        names.push_back(name.substr(0, name.size() - 1));
        names.push_back(longer);
        names.push_back(other_first);
        names.push_back(same_slot);
    }
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z'), length(1, 15);
    for (int k = 0; k < 20000; ++k) {
        std::string name(static_cast<size_t>(length(rng)), 'a');
        for (char& c : name)
            c = static_cast<char>(letter(rng));
        names.push_back(name);
    }
    for (const std::string& name : names) {
        std::string padded = name;
        padded.append(16, '(');  // the 16 readable bytes
        EXPECT_EQ(word_of_within(padded.data(), name.size()), word_of(name.data(), name.size()))
            << name;
    }
}

TEST(ElementTraits, AnyCaseAgreesWithTheLowerCaseName) {
    std::mt19937 rng(5);
    const std::string names[] = {"h1",  "div",      "blockquote", "figcaption", "br",
                                 "p",   "td",       "a",          "span",       "textarea",
                                 "svg", "colgroup", "plaintext",  "x",          "blockquotes"};
    int listed = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string name = names[rng() % std::size(names)];
        for (char& c : name) {
            if (rng() % 3 == 0) c = static_cast<char>(c ^ 0x20);  // the other case, or a near miss
        }
        std::string lower = name;
        for (char& c : lower)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        std::string padded = name + std::string(16, '>');
        unsigned traits = dorvane::element_traits_in_any_case(padded.c_str(), name.size());
        ASSERT_EQ(traits, dorvane::element_traits(lower.c_str(), lower.size())) << name;
        listed += traits != 0;
    }
    EXPECT_GT(listed, 5000);
}

}  // namespace
