// The block classifier the markup pass reads a tag with: the 64 bytes from a tag's "<" become
// one bitmap per byte class the tag's reading needs (bit K for TEXT[K]). Each kernel file
// compiles it for its instruction set, as it does the stylesheet classifier (kernels.hpp).
#pragma once

#include <cstdint>

#include "kernels.hpp"

namespace dorvane::kernels {

// The byte classes, each an index into TagBits::of.
enum TagClass : unsigned {
    kTagCloser,       // ">"
    kTagSlash,        // "/"
    kTagEquals,       // "="
    kTagDoubleQuote,  // '"'
    kTagSingleQuote,  // "'"
    kTagSpace,        // " "
    kTagOtherSpace,   // "\t", "\n", "\r"
    kTagFormFeed,     // "\f"
    kTagNul,          // the text's end
    kTagColon,        // ":"
    kTagLetterY,      // "y" or "Y"
    kTagLetterL,      // "l" or "L"
    kTagClasses,
};

struct TagBits {
    uint64_t of[kTagClasses];
};

// The bits of the 64 bytes at TEXT.
TagBits tag_block(const char* text);

}  // namespace dorvane::kernels
