#include "css.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kernels/kernels.hpp"
#include "minify.h"
#include "text.hpp"

namespace dorvane {
namespace {

// What prev is before anything has been written: it behaves like the NUL that ends a text, a
// separator that is neither ";" nor a digit.
constexpr char kNothingWritten = '\0';

// What the rules that look back at the output see for a byte that ends an escape: a letter, since
// the escape is part of the word it stands in, whatever byte it writes.
constexpr char kEscapedByte = 'a';

constexpr bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The bytes a browser's tokenizer reads as a line break (a form feed is one).
constexpr bool is_line_break(char c) {
    return c == '\n' || c == '\r' || c == '\f';
}

// Whitespace next to these bytes is never needed.
constexpr bool separates(char c) {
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
constexpr bool ends_compound(char c) {
    return is_identifier_byte(c) || c == ']' || c == ')' || c == '*' || c == '&';
}

constexpr bool starts_compound(char c) {
    return is_identifier_byte(c) || c == '*' || c == '.' || c == '#' || c == '[' || c == ':' ||
           c == '&' || c == '\\';
}

// The three tests above, asked at every whitespace run, answered by one table lookup.
enum WhitespaceNeighbour : unsigned char {
    kSeparator = 1u << 0,
    kEndsCompound = 1u << 1,
    kStartsCompound = 1u << 2,
};

constexpr std::array<unsigned char, 256> whitespace_neighbours() {
    std::array<unsigned char, 256> table{};
    for (unsigned c = 0; c < 256; ++c) {
        char b = static_cast<char>(c);
        table[c] = static_cast<unsigned char>((separates(b) ? kSeparator : 0) |
                                              (ends_compound(b) ? kEndsCompound : 0) |
                                              (starts_compound(b) ? kStartsCompound : 0));
    }
    return table;
}

constexpr std::array<unsigned char, 256> kWhitespaceNeighbours = whitespace_neighbours();

constexpr std::array<bool, 256> identifier_bytes() {
    std::array<bool, 256> set{};
    for (unsigned c = 0; c < 256; ++c)
        set[c] = is_identifier_byte(static_cast<char>(c));
    return set;
}

// is_identifier_byte as a lookup, for the tests whose answer is up to the text.
constexpr std::array<bool, 256> kIdentifierBytes = identifier_bytes();

bool is_separator(char c) {
    return (kWhitespaceNeighbours[byte(c)] & kSeparator) != 0;
}

bool ends_compound_selector(char c) {
    return (kWhitespaceNeighbours[byte(c)] & kEndsCompound) != 0;
}

bool starts_compound_selector(char c) {
    return (kWhitespaceNeighbours[byte(c)] & kStartsCompound) != 0;
}

// A "0" before "." is redundant only where it starts a number: not inside a name such as
// ".mt-0.active", but after a sign as in "-0.5".
bool zero_starts_number(char before, char before_that) {
    if (before == '-') return !is_identifier_byte(before_that);
    return !is_identifier_byte(before);
}

// What the pass does with a byte when it meets it: a plain byte is copied as it is; a rule may
// start at a rule start; structure is copied and noted. The other classes start a rule only
// where a short look at the text says so: a word substitution at the start of a word and its
// literal, "0" before "." and "url(". Whitespace after a separator simply vanishes. ("\" starts
// the escape rule.)
enum ByteClass : unsigned char {
    kPlain,
    kRuleStart,
    kStructure,
    kWordStart,
    kZero,
    kUrlStart,
    kSpace
};

constexpr std::array<ByteClass, 256> byte_classes() {
    std::array<ByteClass, 256> classes{};
    for (char c : std::string_view(":/\"'\\\0", 6))
        classes[byte(c)] = kRuleStart;
    for (char c : std::string_view("{};()"))
        classes[byte(c)] = kStructure;
    for (char c : std::string_view(" \t\n\r"))
        classes[byte(c)] = kSpace;
    for (char c : std::string_view("bwn"))
        classes[byte(c)] = kWordStart;
    classes[byte('0')] = kZero;
    classes[byte('u')] = classes[byte('U')] = kUrlStart;
    return classes;
}

constexpr std::array<ByteClass, 256> kByteClasses = byte_classes();

// The bytes the substitutions see as continuing a word: after one, "black" or "bold" is part of
// a longer name, a class, an id, an at-rule or an escape, never a word of its own.
constexpr std::array<bool, 256> word_continuations() {
    std::array<bool, 256> set{};
    for (unsigned c = 0; c < 256; ++c) {
        char b = static_cast<char>(c);
        set[c] = is_identifier_byte(b) || b == '.' || b == '#' || b == '@' || b == '\\';
    }
    return set;
}

constexpr std::array<bool, 256> kContinuesWord = word_continuations();

// The bytes that may end a string or start an escape in it (the other quote among them).
constexpr std::array<bool, 256> string_stops() {
    std::array<bool, 256> set{};
    for (char c : std::string_view("\"'\\\n\r\f"))
        set[byte(c)] = true;
    return set;
}

constexpr std::array<bool, 256> kStringStops = string_stops();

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

// The properties whose values take a colour and no name that could be "black" or "white": the
// colour's own properties, and the families whose shorthand has a colour part (each longhand of
// them takes either a colour or only fixed keywords). Elsewhere the words may be names: of a font
// family ("Arial Black"), an animation, a grid area, a counter, a container, or anything at all
// in a custom property. Vendor-prefixed forms take the same values.
constexpr std::string_view kColourProperties[] = {
    "color",
    "fill",
    "stroke",
    "box-shadow",
    "text-shadow",
    "caret-color",
    "accent-color",
    "scrollbar-color",
    "stop-color",
    "flood-color",
    "lighting-color",
    "text-fill-color",
    "tap-highlight-color",
};
constexpr std::string_view kColourFamilies[] = {
    "background",      "border",        "outline",     "column-rule",
    "text-decoration", "text-emphasis", "text-stroke",
};

constexpr std::string_view kVendorPrefixes[] = {"-webkit-", "-moz-", "-ms-", "-o-"};

bool takes_colour(const char* name, size_t length) {
    for (std::string_view prefix : kVendorPrefixes) {
        if (starts_with_ignoring_case(name, length, prefix)) {
            name += prefix.size();
            length -= prefix.size();
            break;
        }
    }
    for (std::string_view property : kColourProperties) {
        if (equals_ignoring_case(name, length, property)) return true;
    }
    for (std::string_view family : kColourFamilies) {
        if (starts_with_ignoring_case(name, length, family) &&
            (length == family.size() || name[family.size()] == '-')) {
            return true;
        }
    }
    return false;
}

// substitute() settles a colon not followed by "n" without trying the rows.
constexpr bool colon_rows_continue_with_n() {
    for (const Substitution& row : kSubstitutions) {
        if (row.literal[0] == ':' && row.literal[1] != 'n') return false;
    }
    return true;
}
static_assert(colon_rows_continue_with_n());

// Counted in registers: the library is built for every x86-64, whose first processors lack a
// population count instruction, and the compiler's fallback is a call.
size_t bit_count(uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0f;
    return static_cast<size_t>((bits * 0x0101010101010101) >> 56);
}

// The window needs its 64 bytes, the three after them that the classifier reads, and room for the
// sixteen-byte moves that pack its kept bytes.
constexpr size_t kWindowReach = kernels::kBlock + 16;

// An output position that a window notes as where its output starts and which of its kept bytes
// come before: counted only when a rule needs it. Marks the byte loop makes count nothing.
struct OutputMark {
    size_t base = 0;
    uint64_t kept = 0;

    size_t position() const { return kept == 0 ? base : base + bit_count(kept); }
};

// Built twice: with the run-based path (kWindows), where the kernels make it pay, and without it,
// where the byte loop keeps none of the windows' bookkeeping: no colon waits to be settled, and
// every output mark is a plain position.
template <bool kWindows>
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
    // The run-based path: a window of 64 bytes at a time, its whitespace runs, structure and
    // leading zeros decided at once, up to the first byte at which a rare rule may start.
    void copy_runs();
    size_t windows_until() const;
    // (Inlined into the loops: with two passes to build, the compiler would call them.)
    [[gnu::always_inline]] inline void step();
    bool copy_window();
    uint64_t kept_whitespace(const kernels::CssRunBits& bits, uint64_t whitespace, char last);
    void note_window_structure(const kernels::CssRunBits& bits, uint64_t within, uint64_t keep,
                               size_t out);
    // The common path: plain bytes copied as they are, structure through copy_byte, whitespace
    // that vanishes after a separator skipped, up to a byte at which a rule may start.
    [[gnu::always_inline]] inline void copy_until_rule();
    bool starts_rule_at(size_t k, ByteClass byte_class, bool in_word) const;
    bool substitution_literal_at(size_t k) const;
    bool whitespace_vanishes(char last, size_t k) const;
    void skip_leading_trivia();
    // The rules, tried in this order at each position.
    bool skip_comment();
    void copy_escape();
    bool copy_string();
    bool copy_unquoted_url();
    bool substitute();
    bool strip_zero_unit();
    bool may_start_zero_unit() const;
    void copy_whitespace_run();
    void copy_byte();

    bool substitution_applies(const Substitution& row) const;
    [[gnu::always_inline]] inline void note_declaration_colon(size_t colon_out);
    [[gnu::noinline]] void note_named_property(const char* name, size_t name_length);
    void settle_colon();
    void note_structure(char c);
    void start_segment();
    void start_segment_at(OutputMark out);
    bool in_selector() { return in_selector_at(i_); }
    bool in_selector_at(size_t from);

    // Where constructs starting at AT end, bounded by the region.
    size_t comment_end(size_t at, ForwardFinder& closers) const;
    bool comment_joins(char before, size_t after) const;
    size_t whitespace_byte_end(size_t k) const;
    size_t escape_end(size_t at) const;
    size_t string_end(size_t at) const;
    size_t unquoted_url_end(size_t at) const;
    size_t next_terminator_from(size_t from);
    size_t trivia_end(size_t from);
    size_t charset_rule_end(size_t at);

    // AT may be n_: the byte after the region is consulted, never consumed.
    char at(size_t k) const { return src_[k]; }
    // The last two bytes written, as the rules that look back see them.
    char prev() const {
        if (escape_written_last()) return kEscapedByte;
        return o_ > 0 ? dst_[o_ - 1] : kNothingWritten;
    }
    char prev_prev() const {
        if (o_ < 2) return kNothingWritten;
        return o_ - 1 == after_escape_ ? kEscapedByte : dst_[o_ - 2];
    }
    bool escape_written_last() const { return o_ == after_escape_; }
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
    OutputMark segment_out_start_;
    size_t property_length_ = 0;  // in a declaration's value: its property's name, at the start
    bool in_value_ = false;
    bool font_weight_value_ = false;
    bool zero_needs_unit_ = false;  // a custom property, the flex shorthand or initial-value
    size_t after_escape_ = npos;    // the output position right after the last escape written
    // The first colon of the segment that may start a declaration, met in a window and not yet
    // settled (npos: none), and the output position before it.
    size_t pending_colon_ = npos;
    OutputMark pending_colon_out_;
    // Where the next window may start: before it, rare rules start close together.
    size_t next_window_ = 0;  // npos: no window at all
    size_t window_wait_ = 0;  // how much further after a window that decided nothing

    // The next "{", ";" or "}", found ahead of the pass and kept until the pass moves past it.
    size_t terminator_ = npos;
    // What the kernel found in the 64 source bytes from block_ on: it depends on the source
    // alone, so it stays valid while the pass moves through the block, whatever it writes.
    static constexpr size_t kBlock = kernels::kBlock;
    size_t block_ = npos - kBlock;  // k - block_ >= kBlock for every k: no block yet
    kernels::CssBits block_bits_{};
    ForwardFinder comments_;
    ForwardFinder terminator_comments_;
    // What follows a whitespace run once the comments after it are skipped.
    CommentSkipper after_whitespace_;
};

// Windows decide what they can; the byte loop and the rules take the rest.
template <bool kWindows>
size_t StylesheetPass<kWindows>::run() {
    skip_leading_trivia();
    if constexpr (kWindows) {
        while (i_ < n_) {
            copy_runs();
            // The byte loop and the rules run on to where the next window may start.
            const size_t byte_loop_end = windows_until();
            do {
                step();
            } while (i_ < byte_loop_end);
        }
    } else {
        while (i_ < n_)
            step();
    }
    dst_[o_] = '\0';
    return o_;
}

// Where the byte loop hands over to the next window: the text's end where no window fits.
template <bool kWindows>
size_t StylesheetPass<kWindows>::windows_until() const {
    return next_window_ <= n_ && n_ - next_window_ >= kWindowReach ? next_window_ : n_;
}

// One rule or one byte, at the byte loop's next stop. Each rule starts only at its own first
// bytes, so the byte picks the rules to try, in the rules' order: comment, escape, string, url(),
// substitution, zero unit, whitespace, the byte itself.
template <bool kWindows>
void StylesheetPass<kWindows>::step() {
    copy_until_rule();
    if (i_ >= n_) return;
    switch (at(i_)) {
        case '/':
            if (skip_comment()) return;
            break;
        case '\\':
            copy_escape();
            return;
        case '"':
        case '\'':
            copy_string();
            return;
        case 'u':
        case 'U':
            if (copy_unquoted_url()) return;
            break;
        case 'b':
        case 'w':
        case 'n':
            if (substitute()) return;
            break;
        case ':':
            settle_colon();
            if (!in_value_ && depth_ > 0 && !in_selector()) note_declaration_colon(o_);
            // Most colons start neither a substitution nor a zero length: both are ruled
            // out here without a call.
            if (at(i_ + 1) == 'n' && substitute()) return;
            if (may_start_zero_unit() && strip_zero_unit()) return;
            break;
        case ' ':
            if (may_start_zero_unit() && strip_zero_unit()) return;
            copy_whitespace_run();
            return;
        case '\t':
        case '\n':
        case '\r':
            copy_whitespace_run();
            return;
        default:
            break;
    }
    copy_byte();
}

// The members are copied to locals: a store through a char pointer could alias them, and the
// compiler would reload them for every byte.
template <bool kWindows>
void StylesheetPass<kWindows>::copy_until_rule() {
    const char* src = src_;
    const size_t end = n_;
    char* dst = dst_;
    size_t k = i_;
    size_t o = o_;
    size_t block = block_;
    kernels::CssBits bits = block_bits_;
    const size_t last_block_start = end >= kBlock + 16 ? end - kBlock - 16 : 0;
    // Moves past the whitespace run at K.
    auto skip_whitespace = [&] {
        // Within the block the run's length is one count of its whitespace bits. (The bits are
        // all set only when the run fills the block from its start.)
        if (k - block < kBlock) {
            uint64_t other = ~(bits.whitespace >> (k - block));
            k += other == 0 ? kBlock : static_cast<size_t>(__builtin_ctzll(other));
            if (k < block + kBlock) return;
        }
        k = skip_spaces(src, k, end);
    };
    while (k < end) {
        // The bytes before the next possible stop are copied sixteen at a time. Stores may run
        // past them by up to 15 bytes, still short of END: the pass never writes more than it
        // has read (o <= k), and the block lies at least 16 bytes before END.
        // (Not at a byte that needs a look anyway: texts of nothing but such bytes stay as fast
        // as the byte loop.)
        if (k - 1 < last_block_start && kByteClasses[byte(src[k])] == kPlain) {
            size_t offset = k - block;
            if (offset >= kBlock) {  // blocks only move forward
                block = k;
                offset = 0;
                bits = kernels::css_block(src + k);
            }
            uint64_t ahead = bits.stops >> offset;
            size_t clean =
                ahead == 0 ? kBlock - offset : static_cast<size_t>(__builtin_ctzll(ahead));
            kernels::copy_sixteens(dst + o, src + k, clean);
            k += clean;
            o += clean;
            if (ahead == 0) continue;
        }
        char c = src[k];
        ByteClass byte_class = kByteClasses[byte(c)];
        if (byte_class != kPlain) {
            if (byte_class == kStructure) {  // what copy_byte does with it
                if (c == '}' && o > 0 && dst[o - 1] == ';' && o != after_escape_) {
                    dst[o - 1] = '}';
                } else {
                    dst[o++] = c;
                }
                ++k;
                o_ = o;
                note_structure(c);
                // The line break and indentation after "{", ";" or "}" usually go: they are
                // dealt with here, not on another trip through the loop.
                if (k < end && kByteClasses[byte(src[k])] == kSpace &&
                    whitespace_vanishes(dst[o - 1], k)) {
                    skip_whitespace();
                }
                continue;
            }
            if (byte_class == kSpace) {
                // After an escape, a letter to the rules, whitespace never vanishes unseen.
                char last = o > 0 ? dst[o - 1] : kNothingWritten;
                if (o == after_escape_ || !whitespace_vanishes(last, k)) break;
                skip_whitespace();
                continue;
            }
            // Whether a substitution may start here depends on the source byte before it.
            bool in_word = k > 0 && kContinuesWord[byte(src[k - 1])];
            if (starts_rule_at(k, byte_class, in_word)) break;
        }
        dst[o++] = c;
        ++k;
    }
    o_ = o;
    i_ = k;
    block_ = block;
    block_bits_ = bits;
}

// (Without a branch: which windows end where is up to the text, and would be mispredicted.)
constexpr uint64_t bits_below(size_t k) {
    return ~(~uint64_t{0} << (k & 63)) | -static_cast<uint64_t>(k >= 64);
}

size_t lowest_bit(uint64_t bits) {
    return static_cast<size_t>(__builtin_ctzll(bits));
}

size_t highest_bit(uint64_t bits) {
    return 63 - static_cast<size_t>(__builtin_clzll(bits));
}

#include "kernels/odd_prefixes.hpp"

// SET shifted to the byte after each of its bytes, the byte before the window counted as FIRST.
uint64_t after(uint64_t set, bool first) {
    return set << 1 | uint64_t{first};
}

// COUNT moved through the opening and closing bits in their order, never below 0. Where openings
// and closings alternate, an opening first, or a closing first after a COUNT of at least one, no
// closing finds it at 0 and the sum is by the last one (most parentheses and braces: "var(--x)",
// "}.a{"); the test and the sum take no branch. PARITY has bit K set where the openings and
// closings up to K are odd in number.
size_t nest(size_t count, uint64_t opens, uint64_t closes, uint64_t parity) {
    uint64_t all = opens | closes;
    size_t unpaired = static_cast<size_t>((parity >> highest_bit(all | 1)) & (all != 0));
    bool opening_first = (parity & all) == opens;
    bool closing_first = ((parity & all) == closes) & (count > 0);
    if (opening_first | closing_first) {
        return count + unpaired - 2 * unpaired * static_cast<size_t>(!opening_first);
    }
    for (; all != 0; all &= all - 1) {
        bool opening = (opens & all & -all) != 0;
        count = count + static_cast<size_t>(opening) - static_cast<size_t>(!opening & (count > 0));
    }
    return count;
}

// Where the whitespace run that ends at END - 1 starts; END when that byte is no whitespace.
// (Without a branch: where the text decides, it would be mispredicted.)
size_t run_start_before(uint64_t whitespace, size_t end) {
    uint64_t other = ~whitespace & bits_below(end);
    return static_cast<size_t>(other != 0) * (highest_bit(other | 1) + 1);
}

// The zeros at which the zero-unit rule may apply: after ":" or " ", before any spaces and the
// letters of a unit (the rule decides the rest). A zero whose spaces run past the window counts.
uint64_t zero_unit_candidates(const kernels::CssRunBits& bits) {
    uint64_t zeros = bits.zeros & ((bits.spaces | bits.colons) << 1);
    uint64_t landing = 0;
    bool past_window = __builtin_add_overflow(zeros << 1, bits.spaces, &landing);
    uint64_t units = landing & ~bits.spaces & bits.units;
    uint64_t found = 0;
    if (units != 0) found = uint64_t{1} << highest_bit(zeros & bits_below(lowest_bit(units)));
    if (past_window || (zeros >> 63) != 0) found |= uint64_t{1} << highest_bit(zeros);
    return found;
}

// The zeros copy_byte drops: "0" before "." where it starts a number, the bytes before the
// window being the last two written.
uint64_t leading_zeros(const kernels::CssRunBits& bits, char last, char before_last) {
    uint64_t after_name = after(bits.identifier, kIdentifierBytes[byte(last)]);
    uint64_t after_name_two = after(after_name, kIdentifierBytes[byte(before_last)]);
    uint64_t after_sign = after(bits.minus, last == '-');
    uint64_t starts_number = (after_sign & ~after_name_two) | (~after_sign & ~after_name);
    return bits.zeros_before_dot & starts_number;
}

// A word is replaced only where it starts: the byte before the window counts as no word.
uint64_t window_stops(const kernels::CssRunBits& bits) {
    return bits.rare | (bits.words & ~(bits.continues_word << 1)) | zero_unit_candidates(bits);
}

// How many bytes from the window's start the run-based path decides: up to the first byte at
// which a rare rule may start, less the whitespace before it (the string, comment and zero-unit
// rules look at it). A whitespace run that reaches the window's end is left to the next window,
// with what follows it, and so is a colon just before the end: the zero-unit rule starts there.
size_t window_end(const kernels::CssRunBits& bits, uint64_t stops) {
    size_t end =
        run_start_before(bits.whitespace, stops == 0 ? kernels::kBlock : lowest_bit(stops));
    end -= static_cast<size_t>(end > 0) & ((bits.colons >> ((end - 1) & 63)) & 1);
    return end;
}

// Where a window saw rare rules start close together after its end, the byte loop takes them
// without classifying another window: texts made of such rules stay as fast as the byte loop.
// The bytes of a string, but for its quotes, are no whitespace, structure or stop.
void leave_out_string(kernels::CssRunBits& bits, uint64_t inside) {
    // Nor do its parentheses and braces count for the parities: a "(" in "url(" or ")" in a
    // string would otherwise turn the nesting after it. (Rare: no sum where there is none.)
    uint64_t parens = inside & (bits.open_parens | bits.close_parens);
    uint64_t braces = inside & (bits.open_braces | bits.close_braces);
    if ((parens | braces) != 0) {
        bits.paren_parity ^= odd_prefixes(parens);
        bits.brace_parity ^= odd_prefixes(braces);
    }
    for (uint64_t* field :
         {&bits.whitespace, &bits.spaces, &bits.zeros, &bits.zeros_before_dot, &bits.units,
          &bits.colons, &bits.semicolons, &bits.open_braces, &bits.close_braces, &bits.open_parens,
          &bits.close_parens, &bits.rare, &bits.words}) {
        *field &= ~inside;
    }
}

// Whether a '"' at QUOTE may follow "@charset" and whitespace, which copy_whitespace_run keeps.
// The keyword ends in "t", which is written wherever whitespace follows it: where another byte
// stands before the whitespace (WRITTEN_LAST, the output's last byte, where the whitespace starts
// the window), it does not. Where the whitespace starts too close to the window's start to tell
// the rest of the keyword, it may.
bool may_follow_charset(const kernels::CssRunBits& bits, const char* window, size_t quote,
                        char written_last) {
    constexpr std::string_view kKeyword = "@charset";
    size_t start = run_start_before(bits.whitespace, quote);
    if (start == quote) return false;
    char before = start == 0 ? written_last : window[start - 1];
    if (before != kKeyword.back()) return false;
    return start < kKeyword.size() ||
           std::memcmp(window + start - kKeyword.size(), kKeyword.data(), kKeyword.size()) == 0;
}

// The window's stops once the strings at them are kept whole, as copy_string keeps them: a
// string whose closing quote is in the window, with no line break in it and no "\" just before
// that quote (where the string rule would look further), leaves the stops and the classes.
uint64_t stops_past_strings(kernels::CssRunBits& bits, const char* window, char written_last) {
    uint64_t quotes = bits.double_quotes | bits.single_quotes;
    if (quotes == 0) return window_stops(bits);
    // Where the quotes are of one kind and no "\" may escape one, a byte is in a string where an
    // odd number of quotes come before it, up to the last opening when its string runs on.
    bool one_kind = bits.double_quotes == 0 || bits.single_quotes == 0;
    if (one_kind && bits.backslashes == 0) {
        uint64_t openings = quotes & bits.quote_parity;
        uint64_t closed =
            (bits.quote_parity >> 63) != 0 ? bits_below(highest_bit(openings)) : ~uint64_t{0};
        uint64_t inside = bits.quote_parity & ~quotes & closed;
        bool after_whitespace = (openings & closed & bits.whitespace << 1) != 0;
        if ((inside & bits.line_breaks) == 0 && !(after_whitespace && bits.double_quotes != 0)) {
            leave_out_string(bits, inside);
            bits.rare &= ~(quotes & closed);
            return window_stops(bits);
        }
    }
    uint64_t stops = window_stops(bits);
    uint64_t strings = 0;
    for (uint64_t ahead = stops; ahead != 0;) {
        size_t open = lowest_bit(ahead);
        uint64_t opening = uint64_t{1} << open;
        bool double_quote = (bits.double_quotes & opening) != 0;
        uint64_t same_kind = double_quote                          ? bits.double_quotes
                             : (bits.single_quotes & opening) != 0 ? bits.single_quotes
                                                                   : 0;
        uint64_t closings = same_kind & ~bits_below(open + 1);
        if (closings == 0) break;
        size_t close = lowest_bit(closings);
        uint64_t inside = bits_below(close) & ~bits_below(open + 1);
        bool escaped_close = ((bits.backslashes >> (close - 1)) & 1) != 0;
        if ((inside & bits.line_breaks) != 0 || escaped_close) break;
        if (double_quote && may_follow_charset(bits, window, open, written_last)) break;
        strings |= inside;
        bits.rare &= ~(opening | uint64_t{1} << close);
        ahead &= ~bits_below(close + 1);
    }
    if (strings == 0) return stops;
    // What the strings held is no stop, and a zero unit it hid is one.
    leave_out_string(bits, strings);
    return window_stops(bits);
}

template <bool kWindows>
void StylesheetPass<kWindows>::copy_runs() {
    while (i_ >= next_window_ && n_ - i_ >= kWindowReach && copy_window()) {
    }
}

// The first position from FROM on (FROM at most 64) with no stop among the 16 bytes from it, or
// 64.
constexpr size_t kShortestWindow = 16;

size_t clear_of_stops(uint64_t stops, size_t from) {
    if (stops == 0) return from;
    uint64_t near_stop = stops | stops >> 1;
    near_stop |= near_stop >> 2;
    near_stop |= near_stop >> 4;
    near_stop |= near_stop >> 8;
    uint64_t clear = ~near_stop & ~bits_below(from);
    return clear == 0 ? kernels::kBlock : lowest_bit(clear);
}

// Whether the window's first stop opens a string that runs past the window.
bool string_runs_past(const kernels::CssRunBits& bits, uint64_t stops) {
    uint64_t first = stops & -stops;
    uint64_t same_kind = (bits.double_quotes & first) != 0   ? bits.double_quotes
                         : (bits.single_quotes & first) != 0 ? bits.single_quotes
                                                             : 0;
    return same_kind != 0 && (same_kind & ~(first | (first - 1))) == 0;
}

// The window's kept bytes are packed at once: all but its whitespace, with one space kept for a
// run where copy_whitespace_run would write one, less the leading zeros and the ";" before "}".
template <bool kWindows>
bool StylesheetPass<kWindows>::copy_window() {
    const size_t k = i_;
    kernels::CssRunBits bits = kernels::css_runs(src_ + k);
    const char written_last = o_ > 0 ? dst_[o_ - 1] : kNothingWritten;
    const uint64_t stops = stops_past_strings(bits, src_ + k, written_last);
    const size_t end = window_end(bits, stops);
    // After windows that decide next to nothing, the byte loop goes on for longer and longer.
    constexpr size_t kLongestWait = 4096;
    next_window_ = k + clear_of_stops(stops, end) + window_wait_;
    // A string cut by the end of a window that decided most of it is likely whole in the next.
    if (end >= kShortestWindow && string_runs_past(bits, stops)) next_window_ = k + end;
    window_wait_ =
        end >= kShortestWindow ? 0 : std::min(2 * window_wait_ + kernels::kBlock, kLongestWait);
    if (end == 0) return false;
    const char last = prev();
    const uint64_t within = bits_below(end);
    const uint64_t whitespace = bits.whitespace & within;
    uint64_t keep = (within & ~whitespace & ~leading_zeros(bits, last, prev_prev())) |
                    kept_whitespace(bits, whitespace, last);
    // A ";" goes where "}" follows it, with only whitespace between, in the window or before it.
    // (The first "}" without a branch: most windows have one or none.)
    uint64_t closes = bits.close_braces & within;
    bool closed = closes != 0;
    for (;;) {
        uint64_t before = ~whitespace & ((closes & -closes) - 1);
        o_ -= static_cast<size_t>(closed & (before == 0) & (last == ';'));
        uint64_t semicolon = bits.semicolons & uint64_t{1} << highest_bit(before | 1);
        keep &= ~(semicolon & -static_cast<uint64_t>(closed));
        closes &= closes - 1;
        if (closes == 0) break;
    }
    const size_t out = o_;
    o_ += kernels::pack_kept(src_ + k, keep, dst_ + out);
    // The space kept for a run is its last byte, which may be another whitespace byte.
    for (uint64_t others = keep & whitespace & ~bits.spaces; others != 0; others &= others - 1)
        dst_[out + bit_count(keep & ((others & -others) - 1))] = ' ';
    note_window_structure(bits, within, keep, out);
    i_ = k + end;
    return true;
}

// The last byte of each whitespace run for which copy_whitespace_run would write a space: a run
// goes after a space or a separator that ends no compound selector; otherwise it stays between
// two bytes that are no separators, and between compound selectors in a selector.
template <bool kWindows>
uint64_t StylesheetPass<kWindows>::kept_whitespace(const kernels::CssRunBits& bits,
                                                   uint64_t whitespace, char last) {
    uint64_t starts = whitespace & ~(whitespace << 1);
    uint64_t ends = whitespace & ~(whitespace >> 1);
    unsigned last_class = kWhitespaceNeighbours[byte(last)] & (kSeparator | kEndsCompound);
    bool last_vanishes = (last == ' ') | (last_class == kSeparator);
    uint64_t open = starts & ~after(bits.separators & ~bits.ends_compound, last_vanishes);
    uint64_t after_separator = open & after(bits.separators, is_separator(last));  // after "]"
    uint64_t after_compound = open & after(bits.ends_compound, ends_compound_selector(last));
    uint64_t next_separator = bits.separators >> 1;
    uint64_t next_compound = bits.starts_compound >> 1;
    // Adding a run's first bit carries through the run: what the sum clears is the run.
    auto runs_from = [whitespace](uint64_t run_starts) {
        return whitespace & ~(whitespace + run_starts);
    };
    uint64_t kept = runs_from(open & ~after_separator) & ends & ~next_separator;
    uint64_t combinators = ends & next_compound &
                           ((runs_from(after_compound & ~after_separator) & next_separator) |
                            runs_from(after_separator));
    for (; combinators != 0; combinators &= combinators - 1) {
        if (in_selector_at(i_ + lowest_bit(combinators))) kept |= combinators & -combinators;
    }
    return kept;
}

// What note_structure and the colons would have noted: the nesting, and the segment the window
// ends in, where the first colon is left to settle_colon.
template <bool kWindows>
void StylesheetPass<kWindows>::note_window_structure(const kernels::CssRunBits& bits,
                                                     uint64_t within, uint64_t keep, size_t out) {
    parens_ =
        nest(parens_, bits.open_parens & within, bits.close_parens & within, bits.paren_parity);
    uint64_t opens = bits.open_braces & within;
    uint64_t closes = bits.close_braces & within;
    uint64_t segment_ends = (bits.semicolons & within) | opens | closes;
    uint64_t colons = bits.colons & within;
    if (segment_ends != 0) {
        depth_ = nest(depth_, opens, closes, bits.brace_parity);
        size_t last = highest_bit(segment_ends);
        start_segment_at({out, keep & bits_below(last + 1)});
        colons &= ~bits_below(last + 1);
    }
    bool pending = (colons != 0) & (pending_colon_ == npos) & !in_value_ & (depth_ > 0);
    size_t first = lowest_bit(colons | uint64_t{1} << 63);
    // Chosen by masks, not a branch: whether a window notes a colon is up to the text.
    uint64_t chosen = -static_cast<uint64_t>(pending);
    pending_colon_ = ((i_ + first) & chosen) | (pending_colon_ & ~chosen);
    pending_colon_out_.base = (out & chosen) | (pending_colon_out_.base & ~chosen);
    pending_colon_out_.kept =
        (keep & bits_below(first) & chosen) | (pending_colon_out_.kept & ~chosen);
}

// What copy_whitespace_run decides without looking ahead: after a space or after a separator
// that cannot end a compound selector, the run at K goes. (Unless a zero length follows a space:
// that rule comes first.)
template <bool kWindows>
bool StylesheetPass<kWindows>::whitespace_vanishes(char last, size_t k) const {
    bool after_separator = is_separator(last) && !ends_compound_selector(last);
    if (last != ' ' && !after_separator) return false;
    if (at(k) != ' ') return true;
    size_t j = k + 1;
    while (j < n_ && at(j) == ' ')
        ++j;
    return j >= n_ || at(j) != '0';
}

// False only where every rule would pass the byte by and copy_byte would copy it unchanged.
template <bool kWindows>
bool StylesheetPass<kWindows>::starts_rule_at(size_t k, ByteClass byte_class, bool in_word) const {
    switch (byte_class) {
        case kPlain:
            return false;
        case kWordStart:
            return !in_word && substitution_literal_at(k);
        case kZero:
            return at(k + 1) == '.';
        case kUrlStart:  // most "u" are not followed by "r"
            return ascii_lower(at(k + 1)) == 'r' &&
                   starts_with_ignoring_case(src_ + k, n_ - k, "url(");
        case kRuleStart:
        case kStructure:
        case kSpace:
            break;
    }
    return true;
}

template <bool kWindows>
bool StylesheetPass<kWindows>::substitution_literal_at(size_t k) const {
    for (const Substitution& row : kSubstitutions) {
        if (row.literal[0] == at(k) && starts_with(src_ + k, n_ - k, row.literal)) return true;
    }
    return false;
}

// The source may be read up to its end and the output written as far (it is never longer): the
// short strings and escapes take two moves instead of a call.
template <bool kWindows>
void StylesheetPass<kWindows>::copy_through(size_t end) {
    copy_span(dst_ + o_, src_ + i_, end - i_, n_ - i_);
    o_ += end - i_;
    i_ = end;
}

template <bool kWindows>
size_t StylesheetPass<kWindows>::comment_end(size_t at_pos, ForwardFinder& closers) const {
    if (at_pos + 1 >= n_ || at(at_pos) != '/' || at(at_pos + 1) != '*') return npos;
    size_t closer = closers.next(at_pos + 2);
    return closer == npos ? npos : closer + 2;
}

// Where the whitespace byte at K (before the region's end) ends: CR LF counts as one, as a
// browser reads it.
template <bool kWindows>
size_t StylesheetPass<kWindows>::whitespace_byte_end(size_t k) const {
    return at(k) == '\r' && k + 1 < n_ && at(k + 1) == '\n' ? k + 2 : k + 1;
}

// "\" and the byte after it are one unit, part of the word they stand in: an escaped quote opens
// no string, an escaped space or line break is no whitespace. A hex escape runs on through up to
// six hex digits and the one whitespace byte that may end it.
template <bool kWindows>
size_t StylesheetPass<kWindows>::escape_end(size_t at_pos) const {
    size_t k = at_pos + 1;
    if (k >= n_) return n_;
    if (!is_hex_digit(at(k))) return is_line_break(at(k)) ? whitespace_byte_end(k) : k + 1;
    size_t digits_end = n_ - k > 6 ? k + 6 : n_;
    while (k < digits_end && is_hex_digit(at(k)))
        ++k;
    bool ended_by_whitespace = k < n_ && (is_space(at(k)) || at(k) == '\f');
    return ended_by_whitespace ? whitespace_byte_end(k) : k;
}

// A string runs to its matching quote, past escapes (an escaped line break continues it), or to
// the end of the region. An unescaped line break ends it, as it ends a browser's bad string; the
// break is copied with the string, so that nothing after it is ever taken for string text.
template <bool kWindows>
size_t StylesheetPass<kWindows>::string_end(size_t at_pos) const {
    char quote = at(at_pos);
    for (size_t k = at_pos + 1; k < n_; ++k) {
        char c = at(k);
        if (c == quote) return k + 1;
        if (!kStringStops[byte(c)]) continue;
        if (is_line_break(c)) return whitespace_byte_end(k);
        if (c == '\\' && k + 1 < n_) {
            k = is_line_break(at(k + 1)) ? whitespace_byte_end(k + 1) - 1 : k + 1;
        }
    }
    return n_;
}

// "url(" with an unquoted argument runs through its ")" (or to the end of the region), an escaped
// ")" (after an odd run of "\") not counted; a quoted argument is left to the string rule.
template <bool kWindows>
size_t StylesheetPass<kWindows>::unquoted_url_end(size_t at_pos) const {
    if (!starts_with_ignoring_case(src_ + at_pos, n_ - at_pos, "url(")) return npos;
    size_t k = skip_spaces(src_, at_pos + 4, n_);
    if (k < n_ && is_quote(at(k))) return npos;
    const size_t argument = k;
    while (const void* found = std::memchr(src_ + k, ')', n_ - k)) {
        size_t close = static_cast<size_t>(static_cast<const char*>(found) - src_);
        size_t backslashes = 0;
        while (close - backslashes > argument && at(close - backslashes - 1) == '\\')
            ++backslashes;
        if (backslashes % 2 == 0) return close + 1;
        k = close + 1;
    }
    return n_;
}

// Whether BEFORE and the bytes from AFTER on would run into one token once the comment between
// them goes: two parts of a word (a name, a number and its unit, an escape), a name and "(" (a
// function) or "%", a digit and "." with a digit (a fraction), "#" or "@" and a name, "." or "+"
// and a digit, "/" and "*" (a comment's opener).
template <bool kWindows>
bool StylesheetPass<kWindows>::comment_joins(char before, size_t after) const {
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

// Dropping a comment must not join the tokens on either side into one. In a value a space keeps
// them apart ("solid/**/red"); in a selector a space would be a descendant combinator, so an empty
// comment stays (".a/**/b" is no valid selector, ".ab" would be one).
template <bool kWindows>
bool StylesheetPass<kWindows>::skip_comment() {
    size_t end = comment_end(i_, comments_);
    if (end == npos) return false;  // an unterminated "/*" is ordinary text
    i_ = end;
    if (!comment_joins(prev(), i_)) return true;
    if (in_selector()) {
        std::memcpy(dst_ + o_, "/**/", 4);
        o_ += 4;
    } else {
        put(' ');
    }
    return true;
}

constexpr std::string_view kCharsetKeyword = "@charset";

// The first position from FROM on that is neither whitespace nor inside a complete comment. (The
// pass's own comment finder: the comments it skips here are found once.)
template <bool kWindows>
size_t StylesheetPass<kWindows>::trivia_end(size_t from) {
    size_t k = skip_spaces(src_, from, n_);
    size_t end = 0;
    while ((end = comment_end(k, comments_)) != npos)
        k = skip_spaces(src_, end, n_);
    return k;
}

// What precedes the first rule goes: whitespace and comments, which the rules below would drop one
// by one (but for a space that starts a zero length, left to the zero-unit rule), and a "@charset"
// rule that only they precede. Such a rule counts only at the very start of a stylesheet, where it
// names the encoding, and browsers ignore it anywhere else: dropping what precedes it would move
// it to the start and change how the sheet decodes. One this pass cannot take apart keeps a space
// before it instead.
template <bool kWindows>
void StylesheetPass<kWindows>::skip_leading_trivia() {
    size_t k = trivia_end(0);
    while (k > 0 && starts_with(src_ + k, n_ - k, kCharsetKeyword)) {
        size_t end = charset_rule_end(k);
        if (end == npos) {
            put(' ');
            break;
        }
        i_ = end;
        k = trivia_end(end);
    }
    bool zero_unit_may_start = k > i_ && k < n_ && at(k) == '0' && at(k - 1) == ' ';
    if (!zero_unit_may_start) i_ = k;
}

// The end of the "@charset" rule at AT: the keyword, a string of plain bytes (no escape, no line
// break) and ";", with whitespace and comments between; npos when there is no such rule.
template <bool kWindows>
size_t StylesheetPass<kWindows>::charset_rule_end(size_t at_pos) {
    size_t k = trivia_end(at_pos + kCharsetKeyword.size());
    if (k >= n_ || !is_quote(at(k))) return npos;
    char quote = at(k);
    do {
        ++k;
    } while (k < n_ && at(k) != quote && at(k) != '\\' && !is_line_break(at(k)));
    if (k >= n_ || at(k) != quote) return npos;
    k = trivia_end(k + 1);
    return k < n_ && at(k) == ';' ? k + 1 : npos;
}

template <bool kWindows>
void StylesheetPass<kWindows>::copy_escape() {
    copy_through(escape_end(i_));
    after_escape_ = o_;
}

template <bool kWindows>
bool StylesheetPass<kWindows>::copy_string() {
    if (!is_quote(at(i_))) return false;
    copy_through(string_end(i_));
    return true;
}

template <bool kWindows>
bool StylesheetPass<kWindows>::copy_unquoted_url() {
    if (ascii_lower(at(i_)) != 'u') return false;
    size_t end = unquoted_url_end(i_);
    if (end == npos) return false;
    copy_through(end);
    return true;
}

template <bool kWindows>
bool StylesheetPass<kWindows>::substitution_applies(const Substitution& row) const {
    if (row.context == Context::anywhere) return true;
    if (!in_value_) return false;
    if (row.context == Context::font_weight_value && !font_weight_value_) return false;
    if (row.context == Context::colour_value &&
        !takes_colour(dst_ + segment_out_start_.base, property_length_)) {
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

template <bool kWindows>
bool StylesheetPass<kWindows>::substitute() {
    char c = at(i_);
    if (c != 'b' && c != 'w' && c != 'n' && c != ':') return false;
    if (c == ':' && at(i_ + 1) != 'n') return false;  // most colons: no row to try
    settle_colon();
    for (const Substitution& row : kSubstitutions) {
        if (row.literal[0] != c || row.literal[1] != at(i_ + 1)) continue;
        if (!starts_with(src_ + i_, n_ - i_, row.literal) || !substitution_applies(row)) continue;
        std::memcpy(dst_ + o_, row.replacement.data(), row.replacement.size());
        o_ += row.replacement.size();
        i_ += row.literal.size();
        return true;
    }
    return false;
}

// False when the byte after the ":" or " " at the pass is neither "0" nor a space: then no zero
// length starts here. (The rest is left to match_zero_unit.)
template <bool kWindows>
bool StylesheetPass<kWindows>::may_start_zero_unit() const {
    char next = at(i_ + 1);
    return next == '0' || next == ' ';
}

// A zero length loses its unit, except where the unit is needed: inside parentheses (calc()
// and its kin reject a bare 0), in a custom property (its value may end up in a calc()), in
// the flex shorthand (a bare 0 there is a flex factor, not a basis), and where the two letters
// do not end the token ("0 exit", "0pxyz", "0em%").
template <bool kWindows>
bool StylesheetPass<kWindows>::strip_zero_unit() {
    if (at(i_) != ':' && at(i_) != ' ') return false;
    settle_colon();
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

template <bool kWindows>
void StylesheetPass<kWindows>::copy_whitespace_run() {
    size_t run_end = skip_spaces(src_, i_, n_);
    char before = prev();
    // After a separator that cannot end a compound selector no space is ever needed, whatever
    // follows: the look ahead is skipped. Before a space, a space already stands.
    bool space_possible = !is_separator(before) || ends_compound_selector(before);
    if (before != ' ' && space_possible) {
        // The run ends at a byte that is not whitespace: unless it may open a comment, it is
        // what follows.
        char next =
            at(run_end) == '/' ? at(after_whitespace_.next_significant(run_end)) : at(run_end);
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

template <bool kWindows>
void StylesheetPass<kWindows>::copy_byte() {
    char c = at(i_);
    char before = prev();
    if (c == '}' && before == ';') {
        dst_[o_ - 1] = '}';
    } else if (c != '0' || at(i_ + 1) != '.' || !zero_starts_number(before, prev_prev())) {
        put(c);
    }
    note_structure(c);
    ++i_;
}

// Counted with arithmetic rather than a branch per kind: which structure byte comes next is up to
// the text, and a mispredicted branch costs more than the sums.
template <bool kWindows>
void StylesheetPass<kWindows>::note_structure(char c) {
    if (c == '(' || c == ')') {
        parens_ =
            parens_ + static_cast<size_t>(c == '(') - static_cast<size_t>(c == ')' && parens_ > 0);
        return;
    }
    depth_ = depth_ + static_cast<size_t>(c == '{') - static_cast<size_t>(c == '}' && depth_ > 0);
    if (c == '{' || c == '}' || c == ';') start_segment();
}

template <bool kWindows>
void StylesheetPass<kWindows>::start_segment() {
    start_segment_at({o_, 0});
}

template <bool kWindows>
void StylesheetPass<kWindows>::start_segment_at(OutputMark out) {
    segment_out_start_ = out;
    if constexpr (kWindows) pending_colon_ = npos;
    in_value_ = false;
    font_weight_value_ = false;
    zero_needs_unit_ = false;
}

// The property name is what this segment has written so far: whitespace and comments around
// it are already gone.
template <bool kWindows>
void StylesheetPass<kWindows>::note_declaration_colon(size_t colon_out) {
    if constexpr (kWindows) segment_out_start_ = {segment_out_start_.position(), 0};
    const char* name = dst_ + segment_out_start_.base;
    size_t name_length = colon_out - segment_out_start_.base;
    in_value_ = true;
    property_length_ = name_length;
    font_weight_value_ = false;
    zero_needs_unit_ = name_length >= 2 && name[0] == '-' && name[1] == '-';  // custom property
    // One test of the length settles most properties: no name compared below has theirs.
    constexpr unsigned kNamedLengths =
        1u << std::string_view("font-weight").size() | 1u << std::string_view("flex").size() |
        1u << std::string_view("-webkit-flex").size() | 1u << std::string_view("-ms-flex").size() |
        1u << std::string_view("initial-value").size();
    if (name_length >= 32 || ((kNamedLengths >> name_length) & 1u) == 0) return;
    note_named_property(name, name_length);
}

// The properties whose values some rules treat differently, by name.
template <bool kWindows>
void StylesheetPass<kWindows>::note_named_property(const char* name, size_t name_length) {
    font_weight_value_ = equals_ignoring_case(name, name_length, "font-weight");
    bool flex_shorthand = equals_ignoring_case(name, name_length, "flex") ||
                          equals_ignoring_case(name, name_length, "-webkit-flex") ||
                          equals_ignoring_case(name, name_length, "-ms-flex");
    // A registered property's initial value is kept as its tokens, like a custom property's.
    bool initial_value = equals_ignoring_case(name, name_length, "initial-value");
    zero_needs_unit_ = zero_needs_unit_ || flex_shorthand || initial_value;
}

// A segment is a selector or an at-rule's prelude when the next "{", ";" or "}" is "{". Every
// position of a segment has the same next one.
template <bool kWindows>
bool StylesheetPass<kWindows>::in_selector_at(size_t from) {
    if (terminator_ == npos || terminator_ < from) terminator_ = next_terminator_from(from);
    return terminator_ < n_ && at(terminator_) == '{';
}

// A colon that a window met is settled when a rule first needs to know whether the segment is a
// declaration: as the colon itself would have settled it.
template <bool kWindows>
void StylesheetPass<kWindows>::settle_colon() {
    if (!kWindows || pending_colon_ == npos) return;
    size_t colon = pending_colon_;
    pending_colon_ = npos;
    if (!in_selector_at(colon)) note_declaration_colon(pending_colon_out_.position());
}

// The scan steps over strings, comments and unquoted url() arguments, which may hold any of the
// three, and over escapes ("\" and the byte after it). It stops only at their first bytes; a
// url() is recognised at its "(", provided the "url" before it was scanned too (it does not end a
// span stepped over).
template <bool kWindows>
size_t StylesheetPass<kWindows>::next_terminator_from(size_t from) {
    size_t k = from;
    size_t scanned_from = from;  // where the last span stepped over ended
    while ((k = find_any<'{', ';', '}', '"', '\'', '/', '(', '\\'>(src_, k, n_)) < n_) {
        char c = at(k);
        if (c == '{' || c == ';' || c == '}') return k;
        size_t end = npos;
        if (c == '\\') {
            end = k + 2 < n_ ? k + 2 : n_;
        } else if (is_quote(c)) {
            end = string_end(k);
        } else if (c == '/') {
            end = comment_end(k, terminator_comments_);
        } else if (k >= scanned_from + 3 && ascii_lower(at(k - 1)) == 'l') {
            end = unquoted_url_end(k - 3);
        }
        if (end == npos) {
            ++k;
        } else {
            k = end;
            scanned_from = end;
        }
    }
    return n_;
}

// Each pass whole in a function of its own, as when there was one: the compiler keeps its state
// as it would in one loop.
template <bool kWindows>
[[gnu::noinline]] size_t minify_with(const char* src, char* dst, size_t n) {
    return StylesheetPass<kWindows>(src, dst, n).run();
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
    // The kernels tell once, at load time, whether windows pay on this processor.
    return kernels::runs_pay() ? minify_with<true>(src, dst, n) : minify_with<false>(src, dst, n);
}

}  // namespace dorvane

DORVANE_EXPORT size_t minify_css(const char* src, char* dst, size_t n) {
    // A NUL ends the text wherever it stands, whatever the caller's count says.
    return dorvane::minify_stylesheet(src, dst, strnlen(src, n));
}

DORVANE_EXPORT bool replace_str(const char* src, char* dst, int64_t* i, int64_t* o,
                                const char* literal, const char* replacement) {
    const char* from = src + *i;
    size_t length = 0;
    for (; literal[length] != '\0'; ++length) {
        if (from[length] != literal[length]) return false;  // also stops at the text's NUL
    }
    size_t replacement_length = std::strlen(replacement);
    std::memcpy(dst + *o, replacement, replacement_length + 1);
    *i += static_cast<int64_t>(length);
    *o += static_cast<int64_t>(replacement_length);
    return true;
}
