/*
 * Classifies a name as a JavaScript word with one table probe and one spelling comparison. The
 * table is filled at compile time from the word list, and the build stops if two entries land in
 * one slot, so a lookup has no chain to follow. Filling and lookup must compute the slot from the
 * same three values, or listed words would be missed.
 */
#include "js_words.hpp"

#include <iterator>
#include <string_view>

namespace dorvane::js {

namespace {

struct Entry {
    std::string_view spelling;
    Word word;
};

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

// A name's slot: its first two bytes and its length, mixed so that no two words share one.
constexpr size_t kSlots = 128;

constexpr size_t slot_of(char first, char second, size_t length) {
    // For "if" this is 2 * 105 + 8 * 102 + 7 * 2 = 1040, slot 16. A negative char wraps to a huge
    // size_t, but the remainder still falls inside the table.
    return (2 * static_cast<size_t>(first) + 8 * static_cast<size_t>(second) + 7 * length) % kSlots;
}

struct Table {
    Entry slot[kSlots] = {};
    bool collides = false;
};

constexpr Table kTable = [] {
    Table table;
    for (const Entry& entry : kWords) {
        Entry& slot =
            table.slot[slot_of(entry.spelling[0], entry.spelling[1], entry.spelling.size())];
        // An empty spelling marks a free slot, so a word listed twice is caught as well.
        table.collides |= !slot.spelling.empty();
        slot = entry;
    }
    return table;
}();
static_assert(!kTable.collides, "two words share a slot: change slot_of's factors");

}  // namespace

Word word_of(const char* name, size_t length) {
    // Most names are no keyword: their length or their first letter says so at once.
    if (length < 2 || length > 10 || name[0] < 'a' || name[0] > 'z') return Word::none;
    // Reading name[1] relies on the length check above.
    const Entry& entry = kTable.slot[slot_of(name[0], name[1], length)];
    // A free slot has length 0 and fails here; equal lengths also keep the loop below within both
    // spellings.
    if (entry.spelling.size() != length) return Word::none;
    for (size_t k = 0; k < length; ++k) {
        if (entry.spelling[k] != name[k]) return Word::none;
    }
    return entry.word;
}

}  // namespace dorvane::js
