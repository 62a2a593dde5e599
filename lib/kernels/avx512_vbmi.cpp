// The run functions of the AVX-512 kernel on processors that also have VBMI and VBMI2 (compiled
// with those flags): each byte's classes come from a table lookup of 128 entries, one bit a class,
// and the kept bytes are packed by one compress. They answer exactly as the scalar kernel does.
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "kernel_table.hpp"
#include "kernels.hpp"

namespace {

// The classes of each ASCII byte, and those of every byte from 0x80 up.
struct ByteTable {
    std::array<unsigned char, 128> ascii{};
    unsigned char high = 0;
};

constexpr bool is_name_byte(unsigned c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

constexpr bool in(std::string_view set, unsigned c) {
    return set.find(static_cast<char>(c)) != std::string_view::npos;
}

// The classes of a byte alone.
enum ByteClass : unsigned char {
    kWhitespace = 1u << 0,
    kSeparator = 1u << 1,
    kEndsCompound = 1u << 2,
    kStartsCompound = 1u << 3,
    kIdentifier = 1u << 4,
    kContinuesWord = 1u << 5,
    kRareByte = 1u << 6,
    kSpace = 1u << 7,
};

constexpr ByteTable byte_classes() {
    ByteTable table;
    for (unsigned c = 0; c < 128; ++c) {
        bool name = is_name_byte(c);
        bool whitespace = in(" \t\n\r", c);
        unsigned bits = (whitespace ? kWhitespace : 0) |
                        (in(std::string_view(",:{};>~^[]|\"'/!\0", 16), c) ? kSeparator : 0) |
                        (name || in("])*&", c) ? kEndsCompound : 0) |
                        (name || in("*.#[:&\\", c) ? kStartsCompound : 0) |
                        (name ? kIdentifier : 0) | (name || in(".#@\\", c) ? kContinuesWord : 0) |
                        ((c < 0x20 && !whitespace) || in("\"'\\", c) ? kRareByte : 0) |
                        (c == ' ' ? kSpace : 0);
        table.ascii[c] = static_cast<unsigned char>(bits);
    }
    table.high = kEndsCompound | kStartsCompound | kIdentifier | kContinuesWord;
    return table;
}

// The bytes the structure is made of, each a class of its own.
constexpr std::string_view kStructureBytes = "-0:;{}()";

constexpr ByteTable structure_classes() {
    ByteTable table;
    for (unsigned bit = 0; bit < kStructureBytes.size(); ++bit)
        table.ascii[static_cast<unsigned char>(kStructureBytes[bit])] =
            static_cast<unsigned char>(1u << bit);
    return table;
}

// The bytes that tell where a string ends, each a class of its own: the two quotes, "\\", and the
// line breaks.
constexpr ByteTable string_classes() {
    ByteTable table;
    table.ascii['"'] = 1u << 0;
    table.ascii['\''] = 1u << 1;
    table.ascii['\\'] = 1u << 2;
    for (char c : std::string_view("\n\r\f"))
        table.ascii[static_cast<unsigned char>(c)] = 1u << 3;
    return table;
}

// The patterns of up to four bytes, one bit each: the pattern's bit is set in the table of each
// of its places where the byte there may stand (every byte, past the pattern's end).
struct Pattern {
    std::string_view places[4];
};

constexpr Pattern kPatterns[] = {
    {{"bw", "lh", "ai", ""}},  // the start of "black" and "white"
    {{"b", "o", "l", ""}},     // "bold"
    {{"n", "o", "r", ""}},     // "normal"
    {{"uU", "rR", "lL", "("}}, {{":", "n", "t", ""}},
    {{"/", "*", "", ""}},      {{"ep", "xtm", "", ""}},  // a unit after a zero
    {{"0", ".", "", ""}},
};
enum PatternBits : unsigned char {
    kWords = 0x07,
    kRarePatterns = 0x38,
    kUnit = 0x40,
    kZeroBeforeDot = 0x80,
};

constexpr ByteTable pattern_place(unsigned place) {
    ByteTable table;
    for (unsigned bit = 0; bit < 8; ++bit) {
        std::string_view bytes = kPatterns[bit].places[place];
        unsigned char mask = static_cast<unsigned char>(1u << bit);
        for (unsigned c = 0; c < 128; ++c) {
            if (bytes.empty() || in(bytes, c)) table.ascii[c] |= mask;
        }
        if (bytes.empty()) table.high |= mask;
    }
    return table;
}

constexpr ByteTable kByteClasses = byte_classes();
constexpr ByteTable kStructureClasses = structure_classes();
constexpr ByteTable kStringClasses = string_classes();
constexpr ByteTable kPatternPlaces[4] = {pattern_place(0), pattern_place(1), pattern_place(2),
                                         pattern_place(3)};

__m512i look_up(const ByteTable& table, __m512i bytes) {
    __m512i low = _mm512_loadu_si512(table.ascii.data());
    __m512i high = _mm512_loadu_si512(table.ascii.data() + 64);
    __m512i found = _mm512_permutex2var_epi8(low, bytes, high);
    __mmask64 beyond_ascii = _mm512_movepi8_mask(bytes);
    return _mm512_mask_blend_epi8(beyond_ascii, found,
                                  _mm512_set1_epi8(static_cast<char>(table.high)));
}

uint64_t having(__m512i classes, unsigned bits) {
    return _mm512_test_epi8_mask(classes, _mm512_set1_epi8(static_cast<char>(bits)));
}

// Bit K set where the bits of SET up to K are odd in number: a carry-less product with all ones.
uint64_t odd_prefixes(uint64_t set) {
    __m128i product = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(set)),
                                           _mm_set1_epi8(static_cast<char>(0xff)), 0);
    return static_cast<uint64_t>(_mm_cvtsi128_si64(product));
}

}  // namespace

namespace dorvane::kernels {

CssRunBits css_runs_avx512_vbmi(const char* text) {
    __m512i bytes = _mm512_loadu_si512(text);
    __m512i classes = look_up(kByteClasses, bytes);
    __m512i structure = look_up(kStructureClasses, bytes);
    __m512i strings = look_up(kStringClasses, bytes);
    __m512i patterns = look_up(kPatternPlaces[0], bytes);
    for (unsigned place = 1; place < 4; ++place) {
        patterns = _mm512_and_si512(
            patterns, look_up(kPatternPlaces[place], _mm512_loadu_si512(text + place)));
    }
    uint64_t parens = having(structure, 3u << 6);
    uint64_t braces = having(structure, 3u << 4);
    return {
        having(classes, kWhitespace),
        having(classes, kSpace),
        having(classes, kSeparator),
        having(classes, kEndsCompound),
        having(classes, kStartsCompound),
        having(classes, kIdentifier),
        having(classes, kContinuesWord),
        having(structure, 1u << 0),
        having(structure, 1u << 1),
        having(patterns, kZeroBeforeDot),
        having(patterns, kUnit),
        having(structure, 1u << 2),
        having(structure, 1u << 3),
        having(structure, 1u << 4),
        having(structure, 1u << 5),
        having(structure, 1u << 6),
        having(structure, 1u << 7),
        having(classes, kRareByte) | having(patterns, kRarePatterns),
        having(patterns, kWords),
        having(strings, 1u << 0),
        having(strings, 1u << 1),
        having(strings, 1u << 2),
        having(strings, 1u << 3),
        odd_prefixes(parens),
        odd_prefixes(braces),
        odd_prefixes(having(strings, 3u)),
    };
}

size_t pack_kept_avx512_vbmi(const char* src, uint64_t keep, char* dst) {
    __m512i bytes = _mm512_loadu_si512(src);
    _mm512_storeu_si512(dst, _mm512_maskz_compress_epi8(keep, bytes));
    return static_cast<size_t>(_mm_popcnt_u64(keep));
}

}  // namespace dorvane::kernels
