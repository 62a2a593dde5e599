#include "js_words.hpp"

#include <cstring>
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

}  // namespace

Word word_of(const char* name, size_t length) {
    if (length < 2 || length > 10 || name[0] < 'a' || name[0] > 'y') return Word::none;
    for (const Entry& entry : kWords) {
        if (entry.spelling.size() == length && entry.spelling[0] == name[0] &&
            std::memcmp(entry.spelling.data(), name, length) == 0)
            return entry.word;
    }
    return Word::none;
}

}  // namespace dorvane::js
