// The running parity of a 64-bit set, for the kernels and for the stylesheet pass's windows.
// Included inside an anonymous namespace, as classify.hpp is: each file compiles it with its own
// instruction set. (A guard rather than #pragma once, since both the kernels' classify_runs.hpp
// and a pass may include it.)
#ifndef DORVANE_ODD_PREFIXES
#define DORVANE_ODD_PREFIXES

// Bit K set where the bits of SET up to K are odd in number.
inline uint64_t odd_prefixes(uint64_t set) {
    set ^= set << 1;
    set ^= set << 2;
    set ^= set << 4;
    set ^= set << 8;
    set ^= set << 16;
    return set ^ set << 32;
}

#endif
