/*
 * Holds the out-of-line search code: matching a delimited span, finding a needle, and stepping
 * over whitespace and comments. CommentSkipper takes its closers from a ForwardFinder, and both
 * keep their last result, so queries that move forward reuse it while one that falls outside it
 * searches afresh. The exported C functions only forward to the namespaced code.
 */
#include "text.hpp"

#include <cstring>

#include "minify.h"

namespace dorvane {

int64_t accept_span(const char* text, const char* open, const char* close) {
    size_t opened = 0;
    for (; open[opened] != '\0'; ++opened) {
        if (text[opened] != open[opened]) return -1;  // also stops at the text's NUL
    }
    // strstr would match an empty CLOSE at once and pass OPEN alone off as a span.
    if (close[0] == '\0') return -1;
    const char* found = std::strstr(text + opened, close);
    if (found == nullptr) return -1;
    // For "<!-- a -->rest" the closer is found at 7, so the length is 7 + 3 = 10.
    return static_cast<int64_t>(found - text) + static_cast<int64_t>(std::strlen(close));
}

size_t ForwardFinder::next(size_t from) {
    if (answer_.answers(from)) return answer_.found;
    answer_ = {from, npos};
    // FROM is compared first: the unsigned END - FROM would wrap if FROM lay past END.
    if (from < end_ && needle_.size() <= end_ - from) {
        // memchr is several times faster than memmem for a single byte.
        const void* hit = needle_.size() == 1
                              ? std::memchr(text_ + from, needle_[0], end_ - from)
                              : memmem(text_ + from, end_ - from, needle_.data(), needle_.size());
        if (hit != nullptr)
            answer_.found = static_cast<size_t>(static_cast<const char*>(hit) - text_);
    }
    return answer_.found;
}

size_t CommentSkipper::next_significant(size_t from) {
    if (skipped_from_ != npos && from >= skipped_from_ && from <= skipped_to_) return skipped_to_;
    size_t k = skip_spaces(text_, from, end_);
    while (starts_with(text_ + k, end_ - k, opener_)) {
        size_t closer = closers_.next(k + opener_.size());
        if (closer == npos) break;  // an unterminated comment is no comment
        k = skip_spaces(text_, closer + closer_length_, end_);
    }
    skipped_from_ = from;
    skipped_to_ = k;
    return k;
}

}  // namespace dorvane

DORVANE_EXPORT bool is_spc(char c) {
    return dorvane::is_space(c);
}

// Exported as accept@DORVANE_1.0 by the header's symbol version directive.
DORVANE_EXPORT int64_t dorvane_accept(const char* text, const char* open, const char* close) {
    return dorvane::accept_span(text, open, close);
}
