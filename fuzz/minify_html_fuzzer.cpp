// minify_html and minify_html_scripts on any text: each output fits a destination of exactly
// the text's length plus one, and a second call gives the same bytes. The script token pass
// changes only scripts' text and never lengthens it, nor adds a "<!--" or "</script".
#include <string_view>

#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Block;
using dorvane_fuzz::Text;

namespace {

using Minifier = size_t (*)(const char* src, char* dst);

std::string_view minify_once(Minifier minify, const Text& text, const Block& destination) {
    size_t room = text.length() + 1;
    size_t length = minify(text.c_str(), destination.data());
    return dorvane_fuzz::checked_output(destination, room, length, text.length());
}

std::string_view minify_twice(Minifier minify, const Text& text, const Block& first,
                              const Block& second) {
    std::string_view output = minify_once(minify, text, first);
    DORVANE_CHECK(output == minify_once(minify, text, second));
    return output;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// How often WORD (lower case) occurs in TEXT, in any letter case.
size_t occurrences(std::string_view text, std::string_view word) {
    size_t count = 0;
    for (size_t k = 0; k + word.size() <= text.size(); ++k) {
        size_t matched = 0;
        while (matched < word.size() && lower(text[k + matched]) == word[matched])
            ++matched;
        count += matched == word.size();
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text text(dorvane_fuzz::bytes_of(data, size));
    Block first(text.length() + 1);
    Block second(text.length() + 1);
    Block third(text.length() + 1);
    Block fourth(text.length() + 1);
    std::string_view page = minify_twice(minify_html, text, first, second);
    std::string_view scripts = minify_twice(minify_html_scripts, text, third, fourth);
    DORVANE_CHECK(scripts.size() <= page.size());
    DORVANE_CHECK(occurrences(scripts, "<!--") <= occurrences(page, "<!--"));
    DORVANE_CHECK(occurrences(scripts, "</script") <= occurrences(page, "</script"));
    return 0;
}
