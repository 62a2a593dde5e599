#include "js_words.hpp"

#include <algorithm>
#include <cstring>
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

// The entries grouped by first letter: those of letter L are kWords[start[L - 'a'],
// start[L - 'a' + 1]) of the sorted copy.
struct Index {
    Entry sorted[std::size(kWords)] = {};
    unsigned char start[27] = {};
};

constexpr Index kIndex = [] {
    Index index;
    std::copy(std::begin(kWords), std::end(kWords), index.sorted);
    std::sort(std::begin(index.sorted), std::end(index.sorted),
              [](const Entry& a, const Entry& b) { return a.spelling[0] < b.spelling[0]; });
    size_t k = 0;
    for (int letter = 0; letter <= 26; ++letter) {
        while (k < std::size(index.sorted) && index.sorted[k].spelling[0] - 'a' < letter)
            ++k;
        index.start[letter] = static_cast<unsigned char>(k);
    }
    return index;
}();

}  // namespace

Word word_of(const char* name, size_t length) {
    // Most names are no keyword: their length or their first letter says so at once.
    if (length < 2 || length > 10 || name[0] < 'a' || name[0] > 'z') return Word::none;
    int letter = name[0] - 'a';
    for (size_t k = kIndex.start[letter]; k < kIndex.start[letter + 1]; ++k) {
        const Entry& entry = kIndex.sorted[k];
        if (entry.spelling.size() == length &&
            std::memcmp(entry.spelling.data() + 1, name + 1, length - 1) == 0)
            return entry.word;
    }
    return Word::none;
}

}  // namespace dorvane::js
