// The primitives every pass shares: the whitespace test, delimited spans, byte classes and
// the forward-only finders that locate closing delimiters without rescanning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "splats.hpp"

// The C functions of minify.h are the only symbols with default visibility.
#define DORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace dorvane {

inline constexpr size_t npos = static_cast<size_t>(-1);

inline constexpr bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

inline constexpr bool is_quote(char c) {
    return c == '"' || c == '\'';
}

// The first position from K on (before END) that is not whitespace.
inline size_t skip_spaces(const char* text, size_t k, size_t end) {
    while (k < end && is_space(text[k]))
        ++k;
    return k;
}

inline constexpr unsigned char byte(char c) {
    return static_cast<unsigned char>(c);
}

inline constexpr char ascii_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Letters, digits, '-', '_' and every byte from 0x80 up: the bytes a CSS name is made of.
inline constexpr bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || byte(c) >= 0x80;
}

// True when TEXT[0, AVAIL) starts with PREFIX. (std::string_view::starts_with may throw, and
// the library must not need the C++ run time that throwing needs.)
inline bool starts_with(const char* text, size_t avail, std::string_view prefix) {
    return avail >= prefix.size() && std::memcmp(text, prefix.data(), prefix.size()) == 0;
}

#if defined(__SSE2__)
// The vector of the byte C; an ASCII one loaded from its row (splats.hpp).
inline __m128i splat16(char c) {
    if (byte(c) >= 128) return _mm_set1_epi8(c);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(splat_row(byte(c))));
}
#endif

// The first position from K on (before END) whose byte is one of STOPS, or END, in a text whose
// bytes may be read up to READABLE (at least END). Sixteen bytes at a time where SSE2 is
// available (all of x86-64) and the bytes can be read, a byte at a time elsewhere: a span that
// ends well before the text does, such as a tag's, needs no byte loop at its end.
template <char... Stops>
inline size_t find_any_within(const char* text, size_t k, size_t end, size_t readable) {
#if defined(__SSE2__)
    // The vectors are loaded once, before the loop: loaded in it, each step would wait on them.
    const __m128i stops[] = {splat16(Stops)...};
    for (; k < end && k + 16 <= readable; k += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        __m128i hits = _mm_setzero_si128();
        for (__m128i stop : stops)
            hits = _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, stop));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) {
            size_t hit = k + static_cast<size_t>(__builtin_ctz(mask));
            return hit < end ? hit : end;
        }
    }
    if (k >= end) return end;
#else
    (void)readable;
#endif
    while (k < end && !((text[k] == Stops) || ...))
        ++k;
    return k;
}

// The first position from K on (before END) whose byte is one of STOPS, or END.
template <char... Stops>
inline size_t find_any(const char* text, size_t k, size_t end) {
    return find_any_within<Stops...>(text, k, end, end);
}

// The first position from K on (before END) where byte FIRST is followed by byte SECOND, or
// END: one step per sixteen bytes, however many of them are FIRST or SECOND alone.
template <char First, char Second>
inline size_t find_pair(const char* text, size_t k, size_t end) {
#if defined(__SSE2__)
    const __m128i first = splat16(First), second = splat16(Second);
    for (; k + 17 <= end; k += 16) {
        __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k + 1));
        __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(at, first), _mm_cmpeq_epi8(after, second));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
        if (mask != 0) return k + static_cast<size_t>(__builtin_ctz(mask));
    }
#endif
    for (; k + 1 < end; ++k) {
        if (text[k] == First && text[k + 1] == Second) return k;
    }
    return end;
}

// The first C in TEXT[FROM, END) within the 64 bytes from FROM, or npos. For delimiters that are
// usually close by (a tag's ">", the quote that ends an attribute value), where a call to memchr
// would cost more than the look.
inline size_t find_nearby(const char* text, size_t from, size_t end, char c) {
    constexpr size_t kReach = 64;
    size_t k = from;
    size_t stop = end - from > kReach ? from + kReach : end;
#if defined(__SSE2__)
    __m128i wanted = splat16(c);
    for (; k + 16 <= end && k < stop; k += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + k));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
        if (mask != 0) {
            size_t hit = k + static_cast<size_t>(__builtin_ctz(mask));
            return hit < stop ? hit : npos;
        }
    }
#endif
    for (; k < stop; ++k) {
        if (text[k] == c) return k;
    }
    return npos;
}

// Copies the N bytes at SRC to DST, where ROOM bytes from SRC may be read and from DST may be
// written. Words and tags are short: two 16-byte moves cost less than a call to memcpy.
inline void copy_span(char* dst, const char* src, size_t n, size_t room) {
#if defined(__SSE2__)
    if (n <= 32 && room >= 32) {
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), high);
        return;
    }
#else
    (void)room;
#endif
    std::memcpy(dst, src, n);
}

// Where a run of markup text ends: at "<" or whitespace.
inline size_t find_text_end(const char* text, size_t k, size_t end) {
    return find_any<'<', ' ', '\t', '\n', '\r'>(text, k, end);
}

// True when the LEN bytes at TEXT equal WORD, ignoring ASCII letter case in TEXT. (Inline: the
// passes ask it at many stops, mostly of words whose length or first byte already differs.)
inline bool equals_ignoring_case(const char* text, size_t len, std::string_view word) {
    if (len != word.size()) return false;
    for (size_t k = 0; k < len; ++k) {
        if (ascii_lower(text[k]) != word[k]) return false;
    }
    return true;
}

// True when TEXT[0, AVAIL) starts with PREFIX, ignoring ASCII letter case in TEXT.
inline bool starts_with_ignoring_case(const char* text, size_t avail, std::string_view prefix) {
    return avail >= prefix.size() && equals_ignoring_case(text, prefix.size(), prefix);
}

// The length of the span that opens with OPEN at TEXT and ends with the first CLOSE after
// it, or -1.
int64_t accept_span(const char* text, const char* open, const char* close);

// The last answer of a search that only moves forward: the first match at or after
// SEARCHED_FROM lies at FOUND (npos: there is none). It answers any later query that starts
// between the two as well.
struct ForwardAnswer {
    size_t searched_from = npos;
    size_t found = npos;

    bool answers(size_t from) const {
        return searched_from != npos && from >= searched_from && (found == npos || from <= found);
    }
};

// Finds the next occurrence of a fixed needle in TEXT[0, END). Queries whose start never
// moves backwards reuse the previous answer, including "none", so a text full of openers
// without closers is searched once instead of once per opener.
class ForwardFinder {
  public:
    ForwardFinder(const char* text, size_t end, std::string_view needle)
        : text_(text), end_(end), needle_(needle) {}

    // The position of the first occurrence at or after FROM, or npos.
    size_t next(size_t from);

  private:
    const char* text_;
    size_t end_;
    std::string_view needle_;
    ForwardAnswer answer_;
};

// Finds the first position at or after a given one that is neither whitespace nor inside a
// complete comment (OPENER ... CLOSER) of TEXT[0, END). The stretch it skipped is remembered, so
// a later query from inside it is answered at once and no byte is skipped twice.
class CommentSkipper {
  public:
    CommentSkipper(const char* text, size_t end, std::string_view opener, std::string_view closer)
        : text_(text),
          end_(end),
          opener_(opener),
          closer_length_(closer.size()),
          closers_(text, end, closer) {}

    size_t next_significant(size_t from);

  private:
    const char* text_;
    size_t end_;
    std::string_view opener_;
    size_t closer_length_;
    ForwardFinder closers_;
    size_t skipped_from_ = npos;
    size_t skipped_to_ = npos;
};

}  // namespace dorvane
