// minify_html on any text: its output fits a destination of exactly the text's length plus
// one, and a second call gives the same bytes.
#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Block;
using dorvane_fuzz::Text;

namespace {

std::string_view minify_once(const Text& text, const Block& destination) {
    size_t room = text.length() + 1;
    size_t length = minify_html(text.c_str(), destination.data());
    return dorvane_fuzz::checked_output(destination, room, length, text.length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text text(dorvane_fuzz::bytes_of(data, size));
    Block first(text.length() + 1);
    Block second(text.length() + 1);
    DORVANE_CHECK(minify_once(text, first) == minify_once(text, second));
    return 0;
}
