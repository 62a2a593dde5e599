// The words the token pass must recognise: the keywords that change what may follow them.
// Every other name (this, null and true included) is an operand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorvane::js {

enum class Word : unsigned char {
    none,       // an identifier or an operand keyword
    operation,  // typeof void delete new in instanceof case var const: an operand follows
    statement,  // else do try finally debugger import: a statement follows
    head,       // if while with switch catch: a parenthesised head follows
    for_head,   // for
    jump,       // break continue: a label may follow on the same line
    return_,    // return throw: an operand may follow on the same line
    function,
    class_,
    extends,
    default_,
    export_,
    yield,
    await,
    of,
    let,
    async,
    static_,
    modifier,  // get set accessor: before a member's key, or a key themselves
};

// The word the LENGTH bytes at NAME spell.
Word word_of(const char* name, size_t length);

// The words' table: a name's slot comes from its first two bytes and its length, mixed so that
// no two words share one. A slot holds its word's bytes padded with zeros to 16.
inline constexpr size_t kWordSlots = 128;
inline constexpr size_t kWordWidth = 16;

inline constexpr size_t word_slot_of(char first, char second, size_t length) {
    return (2 * static_cast<size_t>(first) + 8 * static_cast<size_t>(second) + 7 * length) %
           kWordSlots;
}

struct WordSlot {
    char spelling[kWordWidth];
    size_t length;  // 0 for an empty slot
    Word word;
};

struct WordTable {
    WordSlot slot[kWordSlots];
    unsigned char mask[kWordWidth][kWordWidth];  // row LENGTH: 0xFF for the first LENGTH bytes
};

extern const WordTable kWordTable;

// word_of for a name with 16 bytes readable from its start: one slot, compared with two masked
// 8-byte loads instead of a loop, so that the answer costs no branch.
inline Word word_of_within(const char* name, size_t length) {
    const WordSlot& slot = kWordTable.slot[word_slot_of(name[0], name[1], length)];
    const unsigned char* mask = kWordTable.mask[length % kWordWidth];
    uint64_t text[2], word[2], keep[2];
    std::memcpy(text, name, sizeof text);
    std::memcpy(word, slot.spelling, sizeof word);
    std::memcpy(keep, mask, sizeof keep);
    uint64_t differ = ((text[0] ^ word[0]) & keep[0]) | ((text[1] ^ word[1]) & keep[1]);
    bool same = (slot.length == length) & (differ == 0);
    return same ? slot.word : Word::none;
}

}  // namespace dorvane::js
