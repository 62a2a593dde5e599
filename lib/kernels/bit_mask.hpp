// The mask of a kernel whose tests answer with bits directly (the scalar and AVX-512 kernels).
// Included inside each kernel's anonymous namespace, as classify.hpp is.

struct BitMask {
    uint64_t value;

    BitMask operator|(BitMask other) const { return {value | other.value}; }
    BitMask operator&(BitMask other) const { return {value & other.value}; }
    BitMask without(BitMask other) const { return {value & ~other.value}; }
    uint64_t bits() const { return value; }
};
