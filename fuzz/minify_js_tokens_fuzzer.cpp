// minify_js_tokens on the first n bytes of a text, as a classic script and as a module. The
// output fits n + 1 bytes, is no longer than its input, and a second pass over it changes
// nothing (every gap it left is already the least the rules allow, and a copied tail stops the
// second pass where it stopped the first). Only the n bytes may be read: the same bytes in a
// block of exactly n, with no terminator, give the same output.
#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Block;
using dorvane_fuzz::Text;

namespace {

std::string minify(const char* source, size_t n, int goal) {
    Block destination(n + 1);
    size_t length = minify_js_tokens(source, destination.data(), n, goal);
    return std::string(dorvane_fuzz::checked_output(destination, n + 1, length, n));
}

void check_goal(const Text& text, size_t n, int goal) {
    std::string once = minify(text.c_str(), n, goal);
    Block exact(n);
    std::memcpy(exact.data(), text.c_str(), n);
    DORVANE_CHECK(minify(exact.data(), n, goal) == once);
    Text again(once);
    DORVANE_CHECK(minify(again.c_str(), again.length(), goal) == once);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Text text(dorvane_fuzz::bytes_of(data, size));
    // The region's length comes from the input's last two bytes, so the fuzzer steers it.
    size_t steer = size >= 2 ? size_t{data[size - 1]} << 8 | data[size - 2] : 0;
    size_t n = steer % 8 == 0 ? steer / 8 % (text.length() + 1) : text.length();
    check_goal(text, n, DORVANE_JS_SCRIPT);
    check_goal(text, n, DORVANE_JS_MODULE);
    return 0;
}
