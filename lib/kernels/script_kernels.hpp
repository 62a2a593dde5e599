// The block classifier the script token pass finds its runs with: 64 bytes become bitmaps, one
// bit a byte (bit K for TEXT[K]). Like the stylesheet's classifier (kernels.hpp) it has one
// implementation per instruction set, picked when the library is loaded (dispatch.cpp), and
// every one answers exactly as the scalar reference does.
#pragma once

#include <cstdint>

namespace dorvane::kernels {

// What the script token pass needs of a block.
struct ScriptBits {
    uint64_t name;     // ASCII letters, digits, "_" and "$"
    uint64_t spacing;  // " ", "\t", "\n", "\v", "\f", "\r"
    uint64_t line;     // "\n", "\r"
    uint64_t plain;    // "!" to "~" but "/" and "<": bytes that start a token and no gap
};

// The bits of the 64 bytes at TEXT (only those are read).
ScriptBits script_block(const char* text);

}  // namespace dorvane::kernels
