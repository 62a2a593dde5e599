// Each ASCII byte repeated over 64 bytes, for vector code to compare with straight from memory:
// where the instruction set has AVX2, the compiler builds a vector of a known byte from a
// register instead, two or three operations in the way of the compare that one load replaces.
// A 16- or 32-byte vector is the start of its byte's row.
#pragma once

#include <array>

namespace dorvane {

struct alignas(64) SplatRow {
    char bytes[64];
};

constexpr std::array<SplatRow, 128> splat_rows() {
    std::array<SplatRow, 128> all{};
    for (unsigned c = 0; c < 128; ++c) {
        for (char& b : all[c].bytes)
            b = static_cast<char>(c);
    }
    return all;
}

inline constexpr std::array<SplatRow, 128> kSplatRows = splat_rows();

// The row of the ASCII byte C, its address hidden from the compiler, which would otherwise see
// the known value and build the vector again.
inline const char* splat_row(unsigned char c) {
    const SplatRow* rows = kSplatRows.data();
    asm("" : "+r"(rows));
    return rows[c].bytes;
}

}  // namespace dorvane
