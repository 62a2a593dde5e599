// The joining rule as a table: which pairs of bytes, the last one written and the first of the
// next token, would run together into another token if no space stood between them. Each rule
// holds for some kinds of previous token only, so a pair's entry is a set of rules and the kind
// picks the ones that apply: one lookup and one mask instead of a branch per rule.
#pragma once

#include <cstddef>

#include "js_lexemes.hpp"

namespace dorvane::js {

enum JoinRule : unsigned char {
    kJoinAlways = 1,     // two name bytes; "#" "!", which would read as a hashbang
    kJoinEscape = 2,     // "u" "{": an escape "\u{" when a backslash stands before the "u"
    kJoinWordAfter = 4,  // a name byte after a number ("1." "x") or a regex ("/a/" "in")
    kJoinNumber = 8,     // "." after a number, an exponent's sign after "e" ("0x1e" "+ 1")
    kJoinOperator = 16,  // punctuator bytes that begin a longer punctuator or a comment
    kJoinComment = 32,   // "!" "-": "<!--" when a "<" stands before the "!"
    kJoinSigned = 64,    // after a number that ends with an exponent's sign ("1e+"), as "+"
};

// The rules that join a and b, whatever the previous token.
constexpr unsigned join_rules_of(char a, char b) {
    unsigned rules = 0;
    if ((is_word_byte(a) && is_word_byte(b)) || (a == '#' && b == '!')) rules |= kJoinAlways;
    if (a == 'u' && b == '{') rules |= kJoinEscape;
    if (is_word_byte(b)) rules |= kJoinWordAfter;
    if (b == '.' || ((a == 'e' || a == 'E') && (b == '+' || b == '-'))) rules |= kJoinNumber;
    bool joins = false;
    switch (a) {
        case '.':
            joins = b == '.' || is_digit(b);
            break;
        case '?':
            joins = b == '.' || b == '?' || b == '=';
            break;
        case '<':
            joins = b == '=' || b == '<' || b == '!' || b == '/';
            break;
        case '>':
        case '=':
            joins = b == '=' || b == '>';
            break;
        case '!':
            joins = b == '=';
            if (b == '-') rules |= kJoinComment;
            break;
        case '+':
            joins = b == '+' || b == '=';
            break;
        case '-':
            joins = b == '-' || b == '=' || b == '>';
            break;
        case '*':
            joins = b == '*' || b == '=' || b == '/';
            break;
        case '/':
            joins = b == '/' || b == '*' || b == '=';
            break;
        case '&':
            joins = b == '&' || b == '=';
            break;
        case '|':
            joins = b == '|' || b == '=';
            break;
        case '%':
        case '^':
            joins = b == '=';
            break;
        default:
            break;
    }
    if (joins) rules |= kJoinOperator;
    if (joins && (a == '+' || a == '-')) rules |= kJoinSigned;
    return rules;
}

// The bytes fall into a few classes whose members join alike; the table holds a class pair's
// rules (internals_test checks them against join_rules_of for every pair of bytes).
inline constexpr unsigned kJoinClasses = 21;

constexpr unsigned char join_class_of(unsigned char c) {
    constexpr const char* kOwnClass = "ueE#.?<>=!+-*/&|%^{";  // classes 3 to 21, e and E shared
    if (c == 'E') return 4;
    for (unsigned k = 0; kOwnClass[k] != '\0'; ++k) {
        if (byte(kOwnClass[k]) == c) return static_cast<unsigned char>(k < 2 ? 3 + k : 2 + k);
    }
    if (is_digit(static_cast<char>(c))) return 2;
    return is_word_byte(static_cast<char>(c)) ? 1 : 0;
}

struct JoinTable {
    unsigned char class_of[256];
    unsigned char rules[kJoinClasses][kJoinClasses];
};

inline constexpr JoinTable kJoinTable = [] {
    JoinTable table{};
    unsigned char example[kJoinClasses] = {};
    for (unsigned c = 256; c-- > 0;) {
        table.class_of[c] = join_class_of(static_cast<unsigned char>(c));
        example[table.class_of[c]] = static_cast<unsigned char>(c);
    }
    for (unsigned a = 0; a < kJoinClasses; ++a) {
        for (unsigned b = 0; b < kJoinClasses; ++b)
            table.rules[a][b] = static_cast<unsigned char>(
                join_rules_of(static_cast<char>(example[a]), static_cast<char>(example[b])));
    }
    return table;
}();

// Class 0 (brackets, separators, quotes, spaces) joins with no byte that stands before it.
inline constexpr bool never_joins_as_next(char b) {
    return kJoinTable.class_of[byte(b)] == 0;
}

inline constexpr unsigned join_rules(char a, char b) {
    return kJoinTable.rules[kJoinTable.class_of[byte(a)]][kJoinTable.class_of[byte(b)]];
}

}  // namespace dorvane::js
