/*
 * Builds the keyword table at compile time and looks names up in it. One list of spellings is
 * hashed into slots, a static_assert stops the build if two entries land in the same slot, and
 * word_of then needs to compare a name with a single slot. The inline word_of_within reads the
 * same table, masks included.
 */
#include "js_words.hpp"

#include <string_view>

namespace dorvane::js {

namespace {

struct Entry {
    std::string_view spelling;
    Word word;
};

// A new entry needs two to ten characters and a lower-case first letter, or word_of rejects it
// before looking.
constexpr Entry kWords[] = {
    {"typeof", Word::operation},  {"void", Word::operation},     {"delete", Word::operation},
    {"new", Word::operation},     {"in", Word::operation},       {"instanceof", Word::operation},
    {"case", Word::operation},    {"var", Word::operation},      {"const", Word::operation},
    {"else", Word::statement},    {"do", Word::statement},       {"try", Word::statement},
    {"finally", Word::statement}, {"debugger", Word::statement}, {"import", Word::statement},
    {"if", Word::head},           {"while", Word::head},         {"with", Word::head},
    {"switch", Word::head},       {"catch", Word::head},         {"for", Word::for_head},
    {"break", Word::jump},        {"continue", Word::jump},      {"return", Word::return_},
    {"throw", Word::return_},     {"function", Word::function},  {"class", Word::class_},
    {"extends", Word::extends},   {"default", Word::default_},   {"export", Word::export_},
    {"yield", Word::yield},       {"await", Word::await},        {"of", Word::of},
    {"let", Word::let},           {"async", Word::async},        {"static", Word::static_},
    {"get", Word::modifier},      {"set", Word::modifier},       {"accessor", Word::modifier},
};

constexpr WordTable make_table(bool& collides) {
    WordTable table{};
    for (const Entry& entry : kWords) {
        WordSlot& slot =
            table.slot[word_slot_of(entry.spelling[0], entry.spelling[1], entry.spelling.size())];
        // Tested before the length is written below, since a nonzero length is what marks a slot
        // as taken.
        collides |= slot.length != 0;
        for (size_t k = 0; k < entry.spelling.size(); ++k)
            slot.spelling[k] = entry.spelling[k];
        slot.length = entry.spelling.size();
        slot.word = entry.word;
    }
    // Row 2 becomes FF FF and then zeros, so a masked compare ignores the bytes after a two-byte
    // name.
    for (size_t length = 0; length < kWordWidth; ++length) {
        for (size_t k = 0; k < length; ++k)
            table.mask[length][k] = 0xFF;
    }
    return table;
}

constexpr bool collides() {
    bool collides = false;
    make_table(collides);
    return collides;
}
static_assert(!collides(), "two words share a slot: change word_slot_of's factors");

}  // namespace

constexpr WordTable kWordTable = [] {
    bool ignored = false;
    return make_table(ignored);
}();

Word word_of(const char* name, size_t length) {
    // Most names are no keyword: their length or their first letter says so at once.
    if (length < 2 || length > 10 || name[0] < 'a' || name[0] > 'z') return Word::none;
    // "if" gives 2 * 105 + 8 * 102 + 7 * 2 = 1040, which is slot 16 modulo 128.
    const WordSlot& slot = kWordTable.slot[word_slot_of(name[0], name[1], length)];
    // Also rejects empty slots, whose length is 0.
    if (slot.length != length) return Word::none;
    for (size_t k = 0; k < length; ++k) {
        if (slot.spelling[k] != name[k]) return Word::none;
    }
    return slot.word;
}

}  // namespace dorvane::js
