// copy_tag on any span of any text, with any length: zero and negative lengths write nothing,
// a span of n bytes writes at most n into a block of exactly n, and the same bytes again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Block;
using dorvane_fuzz::Text;

namespace {

// Copies the span and returns what was written; the destination has exactly max(n, 0) bytes.
std::string copy_span(const char* tag, int64_t n) {
    size_t room = n > 0 ? static_cast<size_t>(n) : 0;
    Block destination(room);
    int64_t written = copy_tag(tag, destination.data(), n);
    DORVANE_CHECK(written >= 0 && static_cast<size_t>(written) <= room);
    return std::string(destination.data(), static_cast<size_t>(written));
}

// A length from 0 to the text's length, chosen by RAW.
int64_t length_inside(int64_t raw, size_t text_length) {
    return static_cast<int64_t>(static_cast<uint64_t>(raw) % (text_length + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    bool inside = input.ConsumeBool();
    auto raw = input.ConsumeIntegral<int64_t>();
    Text text(input.ConsumeRemainingBytesAsString());
    int64_t n = inside ? length_inside(raw, text.length()) : (raw > 0 ? -raw : raw);
    std::string first = copy_span(text.c_str(), n);
    DORVANE_CHECK(copy_span(text.c_str(), n) == first);
    return 0;
}
