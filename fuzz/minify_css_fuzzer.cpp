// minify_css on a whole text, and on a region of it: the first n bytes, with the rest of the
// text after them. The region's output fits n + 1 bytes, and only the region and the one byte
// after it may be read: the same region in a block that ends with that byte (no terminator)
// gives the same output.
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Block;
using dorvane_fuzz::Text;

namespace {

std::string minify_region(const char* source, size_t n) {
    Block destination(n + 1);
    size_t length = minify_css(source, destination.data(), n);
    return std::string(dorvane_fuzz::checked_output(destination, n + 1, length, n));
}

void check_whole_text(const Text& text) {
    std::string first = minify_region(text.c_str(), text.length());
    DORVANE_CHECK(minify_region(text.c_str(), text.length()) == first);
}

void check_region(const Text& text, size_t n) {
    std::string in_text = minify_region(text.c_str(), n);
    DORVANE_CHECK(minify_region(text.c_str(), n) == in_text);
    // The region and its next byte alone; when the region is the whole text, that byte is
    // the text's own NUL.
    Block cut(n + 1);
    std::memcpy(cut.data(), text.c_str(), n + 1);
    DORVANE_CHECK(minify_region(cut.data(), n) == in_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text text(dorvane_fuzz::bytes_of(data, size));
    check_whole_text(text);
    // The region's length comes from the input's last two bytes, so the fuzzer steers it.
    size_t steer = size >= 2 ? size_t{data[size - 1]} << 8 | data[size - 2] : 0;
    check_region(text, steer % (text.length() + 1));
    return 0;
}
