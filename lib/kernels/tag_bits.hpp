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

// What the markup pass needs of a tag, read from the bitmaps of its block (tag_shape.hpp). Small
// enough to come back in a register.
struct TagShape {
    uint8_t end = 0;       // the offset of the ">" that ends the tag; 0 when unsettled
    uint8_t name_end = 0;  // the offset of the byte that ends its name
    bool normal = false;   // every whitespace byte is a single space the normaliser keeps
    bool may_have_own_style = false;  // may_have_own_style would say so (html_elements.cpp)
};

// The shape of the tag whose "<" is TEXT[0]: 64 bytes from TEXT are read, or 128 when
// TWO_BLOCKS allows and the first 64 do not settle it.
TagShape tag_shape(const char* text, bool two_blocks);

}  // namespace dorvane::kernels
