#include "css.hpp"

#include <cstring>
#include <string_view>

#include "text.hpp"

namespace dorvane::reference {
namespace {

// What prev is before anything has been written: it behaves like the NUL that ends a text, a
// separator that is neither ";" nor a digit.
constexpr char kNothingWritten = '\0';

// What the rules that look back at the output see for a byte that ends an escape: a letter, since
// the escape is part of the word it stands in, whatever byte it writes.
constexpr char kEscapedByte = 'a';

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes a browser's tokenizer reads as a line break (a form feed is one).
bool is_line_break(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}

// Whitespace next to these bytes is never needed.
bool is_separator(char c) {
    switch (c) {
        case ',':
        case ':':
        case '{':
        case '}':
        case ';':
        case '>':
        case '~':
        case '^':
        case '[':
        case ']':
        case '|':
        case '"':
        case '\'':
        case '/':
        case '!':
        case '\0':
            return true;
        default:
            return false;
    }
}

// "&", the nesting selector, stands for a whole compound; "\" starts an escaped name.
bool ends_compound_selector(char c) {
    return is_identifier_byte(c) || c == ']' || c == ')' || c == '*' || c == '&';
}

bool starts_compound_selector(char c) {
    return is_identifier_byte(c) || c == '*' || c == '.' || c == '#' || c == '[' || c == ':' ||
           c == '&' || c == '\\';
}

// A "0" before "." is redundant only where it starts a number: not inside a name such as
// ".mt-0.active", but after a sign as in "-0.5".
bool zero_starts_number(char before, char before_that) {
    if (before == '-') return !is_identifier_byte(before_that);
    return !is_identifier_byte(before);
}

enum class Context { anywhere, colour_value, font_weight_value };

struct Substitution {
    std::string_view literal;
    std::string_view replacement;
    Context context;
};

// Tried in this order; the rows that map a word to itself keep "white" and "bold" from
// matching inside it.
constexpr Substitution kSubstitutions[] = {
    {"black", "#000", Context::colour_value},
    {"white-space", "white-space", Context::colour_value},
    {"white", "#fff", Context::colour_value},
    {"bolder", "bolder", Context::font_weight_value},
    {"bold", "700", Context::font_weight_value},
    {"normal", "400", Context::font_weight_value},
    {":nth-child(1)", ":first-child", Context::anywhere},
};

// The properties whose values take a colour and no name that could be "black" or "white", and
// the families whose shorthand has a colour part; vendor-prefixed forms take the same values.
bool takes_colour(const char* name, size_t length) {
    for (std::string_view prefix : {"-webkit-", "-moz-", "-ms-", "-o-"}) {
        if (starts_with_ignoring_case(name, length, prefix)) {
            name += prefix.size();
            length -= prefix.size();
            break;
        }
    }
    for (std::string_view property :
         {"color", "fill", "stroke", "box-shadow", "text-shadow", "caret-color", "accent-color",
          "scrollbar-color", "stop-color", "flood-color", "lighting-color", "text-fill-color",
          "tap-highlight-color"}) {
        if (equals_ignoring_case(name, length, property)) return true;
    }
    for (std::string_view family : {"background", "border", "outline", "column-rule",
                                    "text-decoration", "text-emphasis", "text-stroke"}) {
        if (starts_with_ignoring_case(name, length, family) &&
            (length == family.size() || name[family.size()] == '-')) {
            return true;
        }
    }
    return false;
}

class StylesheetPass {
  public:
    StylesheetPass(const char* src, char* dst, size_t n)
        : src_(src),
          dst_(dst),
          n_(n),
          comments_(src, n, "*/"),
          terminator_comments_(src, n, "*/"),
          after_whitespace_(src, n, "/*", "*/") {}

    size_t run();

  private:
    void drop_charset_rules_moved_to_start();
    size_t charset_rule_end(size_t at);
    // The rules, tried in this order at each position.
    bool skip_comment();
    bool copy_escape();
    bool copy_string();
    bool copy_unquoted_url();
    bool substitute();
    bool strip_zero_unit();
    void copy_whitespace_run();
    void copy_byte();

    bool substitution_applies(const Substitution& row) const;
    void note_declaration_colon();
    void note_structure(char c);
    void start_segment();
    bool in_selector();

    // Where constructs starting at AT end, bounded by the region.
    size_t comment_end(size_t at, ForwardFinder& closers) const;
    bool comment_joins(char before, size_t after) const;
    size_t whitespace_byte_end(size_t k) const;
    size_t escape_end(size_t at) const;
    size_t string_end(size_t at) const;
    size_t unquoted_url_end(size_t at) const;
    size_t next_terminator_from(size_t from);

    // AT may be n_: the byte after the region is consulted, never consumed.
    char at(size_t k) const { return src_[k]; }
    // The last two bytes written, as the rules that look back see them.
    bool escape_written_last() const { return o_ > 0 && o_ == after_escape_; }
    char prev() const {
        if (o_ == 0) return kNothingWritten;
        return escape_written_last() ? kEscapedByte : dst_[o_ - 1];
    }
    char prev_prev() const {
        if (o_ < 2) return kNothingWritten;
        return o_ - 1 == after_escape_ ? kEscapedByte : dst_[o_ - 2];
    }
    void put(char c) { dst_[o_++] = c; }
    void copy_through(size_t end);
    bool output_ends_with(std::string_view word) const {
        return o_ >= word.size() &&
               std::memcmp(dst_ + o_ - word.size(), word.data(), word.size()) == 0;
    }

    const char* src_;
    char* dst_;
    size_t n_;
    size_t i_ = 0;
    size_t o_ = 0;

    // Where the pass stands in the stylesheet's structure.
    size_t depth_ = 0;   // open blocks
    size_t parens_ = 0;  // open parentheses
    size_t segment_out_start_ = 0;
    size_t property_length_ = 0;  // in a declaration's value: its property's name, at the start
    bool in_value_ = false;
    bool font_weight_value_ = false;
    bool zero_needs_unit_ = false;  // a custom property, the flex shorthand or initial-value
    // The output position right after the last escape written (0: none).
    size_t after_escape_ = 0;

    ForwardFinder comments_;
    ForwardFinder terminator_comments_;
    // What follows a whitespace run once the comments after it are skipped.
    CommentSkipper after_whitespace_;
};

size_t StylesheetPass::run() {
    drop_charset_rules_moved_to_start();
    while (i_ < n_) {
        if (at(i_) == ':' && !in_value_ && depth_ > 0 && !in_selector()) note_declaration_colon();
        if (skip_comment() || copy_escape() || copy_string() || copy_unquoted_url() ||
            substitute() || strip_zero_unit()) {
            continue;
        }
        if (is_space(at(i_))) {
            copy_whitespace_run();
        } else {
            copy_byte();
        }
    }
    dst_[o_] = '\0';
    return o_;
}

void StylesheetPass::copy_through(size_t end) {
    std::memcpy(dst_ + o_, src_ + i_, end - i_);
    o_ += end - i_;
    i_ = end;
}

size_t StylesheetPass::comment_end(size_t at_pos, ForwardFinder& closers) const {
    if (at_pos + 1 >= n_ || at(at_pos) != '/' || at(at_pos + 1) != '*') return npos;
    size_t closer = closers.next(at_pos + 2);
    return closer == npos ? npos : closer + 2;
}

// Where the whitespace byte at K ends: CR LF counts as one.
size_t StylesheetPass::whitespace_byte_end(size_t k) const {
    return at(k) == '\r' && k + 1 < n_ && at(k + 1) == '\n' ? k + 2 : k + 1;
}

// "\" and the byte after it are one unit; a hex escape runs on through up to six hex digits and
// the one whitespace byte that may end it.
size_t StylesheetPass::escape_end(size_t at_pos) const {
    size_t k = at_pos + 1;
    if (k >= n_) return n_;
    if (!is_hex_digit(at(k))) return is_line_break(at(k)) ? whitespace_byte_end(k) : k + 1;
    for (size_t digits = 0; digits < 6 && k < n_ && is_hex_digit(at(k)); ++digits)
        ++k;
    if (k < n_ && (is_space(at(k)) || at(k) == '\f')) return whitespace_byte_end(k);
    return k;
}

// A string runs to its matching quote, past escapes (an escaped line break continues it), to an
// unescaped line break, which it takes with it, or to the end of the region.
size_t StylesheetPass::string_end(size_t at_pos) const {
    char quote = at(at_pos);
    size_t k = at_pos + 1;
    while (k < n_) {
        char c = at(k);
        if (c == quote) return k + 1;
        if (is_line_break(c)) return whitespace_byte_end(k);
        if (c == '\\' && k + 1 < n_ && is_line_break(at(k + 1))) {
            k = whitespace_byte_end(k + 1);
        } else {
            k += c == '\\' ? 2 : 1;
        }
    }
    return n_;
}

// "url(" with an unquoted argument runs through its ")" (or to the end of the region), past
// escapes; a quoted argument is left to the string rule.
size_t StylesheetPass::unquoted_url_end(size_t at_pos) const {
    if (!starts_with_ignoring_case(src_ + at_pos, n_ - at_pos, "url(")) return npos;
    size_t k = skip_spaces(src_, at_pos + 4, n_);
    if (k < n_ && is_quote(at(k))) return npos;
    for (; k < n_; ++k) {
        if (at(k) == '\\') {
            ++k;
        } else if (at(k) == ')') {
            return k + 1;
        }
    }
    return n_;
}

// Whether BEFORE and the bytes from AFTER on would run into one token once the comment between
// them goes: two parts of a word (a name, a number and its unit, an escape), a name and "(" (a
// function) or "%", a digit and "." with a digit (a fraction), "#" or "@" and a name, "." or "+"
// and a digit, "/" and "*" (a comment's opener).
bool StylesheetPass::comment_joins(char before, size_t after) const {
    char next = at(after);
    if (is_identifier_byte(before)) {
        if (is_digit(before) && next == '.') return after < n_ && is_digit(at(after + 1));
        return is_identifier_byte(next) || next == '\\' || next == '(' || next == '%';
    }
    switch (before) {
        case '#':
        case '@':
            return is_identifier_byte(next) || next == '\\';
        case '.':
        case '+':
            return is_digit(next);
        case '/':
            return next == '*';
        default:
            return false;
    }
}

// Dropping a comment must not join the tokens on either side into one: in a value a space keeps
// them apart; in a selector, where a space would be a descendant combinator, an empty comment
// stays.
bool StylesheetPass::skip_comment() {
    size_t end = comment_end(i_, comments_);
    if (end == npos) return false;  // an unterminated "/*" is ordinary text
    i_ = end;
    if (!comment_joins(prev(), i_)) return true;
    if (in_selector()) {
        for (char c : std::string_view("/**/"))
            put(c);
    } else {
        put(' ');
    }
    return true;
}

bool StylesheetPass::copy_escape() {
    if (at(i_) != '\\') return false;
    copy_through(escape_end(i_));
    after_escape_ = o_;
    return true;
}

// A "@charset" rule counts only at the very start; one that dropping the whitespace and comments
// before it would move there goes too, or keeps a space before it when it is no plain rule.
void StylesheetPass::drop_charset_rules_moved_to_start() {
    while (true) {
        size_t k = after_whitespace_.next_significant(i_);
        if (k == 0 || !starts_with(src_ + k, n_ - k, "@charset")) return;
        size_t end = charset_rule_end(k);
        if (end == npos) {
            put(' ');
            i_ = k;
            return;
        }
        i_ = end;
    }
}

// The keyword, a string of plain bytes (no escape, no line break) and ";", with whitespace and
// comments between.
size_t StylesheetPass::charset_rule_end(size_t at_pos) {
    size_t k = after_whitespace_.next_significant(at_pos + 8);
    if (k >= n_ || !is_quote(at(k))) return npos;
    size_t close = k + 1;
    while (close < n_ && at(close) != at(k) && at(close) != '\\' && !is_line_break(at(close)))
        ++close;
    if (close >= n_ || at(close) != at(k)) return npos;
    size_t semicolon = after_whitespace_.next_significant(close + 1);
    return semicolon < n_ && at(semicolon) == ';' ? semicolon + 1 : npos;
}

bool StylesheetPass::copy_string() {
    if (!is_quote(at(i_))) return false;
    copy_through(string_end(i_));
    return true;
}

bool StylesheetPass::copy_unquoted_url() {
    if (ascii_lower(at(i_)) != 'u') return false;
    size_t end = unquoted_url_end(i_);
    if (end == npos) return false;
    copy_through(end);
    return true;
}

bool StylesheetPass::substitution_applies(const Substitution& row) const {
    if (row.context == Context::anywhere) return true;
    if (!in_value_) return false;
    if (row.context == Context::font_weight_value && !font_weight_value_) return false;
    if (row.context == Context::colour_value &&
        !takes_colour(dst_ + segment_out_start_, property_length_)) {
        return false;
    }
    // Only a whole word: not part of a longer name, a class, an id, an at-rule, an escaped name
    // or a function.
    char before = i_ > 0 ? at(i_ - 1) : kNothingWritten;
    char after = at(i_ + row.literal.size());
    bool word_starts = !is_identifier_byte(before) && before != '.' && before != '#' &&
                       before != '@' && before != '\\' && !escape_written_last();
    bool word_ends = !is_identifier_byte(after) && after != '(';
    return word_starts && word_ends;
}

bool StylesheetPass::substitute() {
    char c = at(i_);
    if (c != 'b' && c != 'w' && c != 'n' && c != ':') return false;
    for (const Substitution& row : kSubstitutions) {
        if (!starts_with(src_ + i_, n_ - i_, row.literal) || !substitution_applies(row)) continue;
        std::memcpy(dst_ + o_, row.replacement.data(), row.replacement.size());
        o_ += row.replacement.size();
        i_ += row.literal.size();
        return true;
    }
    return false;
}

// A zero length loses its unit, except where the unit is needed: inside parentheses (calc()
// and its kin reject a bare 0), in a custom property (its value may end up in a calc()), in
// the flex shorthand (a bare 0 there is a flex factor, not a basis), and where the two letters
// do not end the token ("0 exit", "0pxyz", "0em%").
bool StylesheetPass::strip_zero_unit() {
    if (at(i_) != ':' && at(i_) != ' ') return false;
    if (parens_ > 0 || zero_needs_unit_) return false;
    size_t length = match_zero_unit(src_ + i_, n_ - i_);
    if (length == 0) return false;
    char after = at(i_ + length);
    if (is_identifier_byte(after) || after == '%') return false;
    put(at(i_));
    put('0');
    i_ += length;
    return true;
}

void StylesheetPass::copy_whitespace_run() {
    size_t run_end = skip_spaces(src_, i_, n_);
    char before = prev();
    if (before != ' ') {  // a space already stands before the comments this run precedes
        char next = at(after_whitespace_.next_significant(run_end));
        bool descendant_combinator =
            ends_compound_selector(before) && starts_compound_selector(next) && in_selector();
        // Browsers honour an encoding declaration only when written exactly '@charset "'.
        bool charset_rule = next == '"' && output_ends_with("@charset");
        if (descendant_combinator || charset_rule ||
            (!is_separator(before) && !is_separator(next))) {
            put(' ');
        }
    }
    i_ = run_end;
}

void StylesheetPass::copy_byte() {
    char c = at(i_);
    char before = prev();
    char before_that = prev_prev();
    if (c == '}' && before == ';') {
        dst_[o_ - 1] = '}';
    } else {
        put(c);
        if (c == '0' && at(i_ + 1) == '.' && zero_starts_number(before, before_that)) --o_;
    }
    note_structure(c);
    ++i_;
}

void StylesheetPass::note_structure(char c) {
    switch (c) {
        case '{':
            ++depth_;
            start_segment();
            break;
        case '}':
            if (depth_ > 0) --depth_;
            start_segment();
            break;
        case ';':
            start_segment();
            break;
        case '(':
            ++parens_;
            break;
        case ')':
            if (parens_ > 0) --parens_;
            break;
        default:
            break;
    }
}

void StylesheetPass::start_segment() {
    segment_out_start_ = o_;
    in_value_ = false;
    font_weight_value_ = false;
    zero_needs_unit_ = false;
}

// The property name is what this segment has written so far: whitespace and comments around
// it are already gone.
void StylesheetPass::note_declaration_colon() {
    const char* name = dst_ + segment_out_start_;
    size_t name_length = o_ - segment_out_start_;
    in_value_ = true;
    property_length_ = name_length;
    font_weight_value_ = equals_ignoring_case(name, name_length, "font-weight");
    bool custom_property = name_length >= 2 && name[0] == '-' && name[1] == '-';
    bool flex_shorthand = equals_ignoring_case(name, name_length, "flex") ||
                          equals_ignoring_case(name, name_length, "-webkit-flex") ||
                          equals_ignoring_case(name, name_length, "-ms-flex");
    bool initial_value = equals_ignoring_case(name, name_length, "initial-value");
    zero_needs_unit_ = custom_property || flex_shorthand || initial_value;
}

// A segment is a selector or an at-rule's prelude when the next "{", ";" or "}" is "{".
bool StylesheetPass::in_selector() {
    size_t terminator = next_terminator_from(i_);
    return terminator < n_ && at(terminator) == '{';
}

size_t StylesheetPass::next_terminator_from(size_t from) {
    size_t k = from;
    while (k < n_) {
        char c = at(k);
        if (c == '{' || c == ';' || c == '}') return k;
        size_t end = npos;
        if (c == '\\') {
            end = k + 2 < n_ ? k + 2 : n_;
        } else if (is_quote(c)) {
            end = string_end(k);
        } else if (c == '/') {
            end = comment_end(k, terminator_comments_);
        } else if (ascii_lower(c) == 'u') {
            end = unquoted_url_end(k);
        }
        k = end == npos ? k + 1 : end;
    }
    return n_;
}

}  // namespace

size_t match_zero_unit(const char* text, size_t avail) {
    if (avail == 0 || (text[0] != ':' && text[0] != ' ')) return 0;
    size_t k = 1;
    while (k < avail && text[k] == ' ')
        ++k;
    if (k >= avail || text[k] != '0') return 0;
    ++k;
    while (k < avail && text[k] == ' ')
        ++k;
    if (k + 1 >= avail) return 0;
    bool unit = (text[k] == 'e' || text[k] == 'p') &&
                (text[k + 1] == 'x' || text[k + 1] == 't' || text[k + 1] == 'm');
    return unit ? k + 2 : 0;
}

size_t minify_stylesheet(const char* src, char* dst, size_t n) {
    return StylesheetPass(src, dst, n).run();
}

}  // namespace dorvane::reference
