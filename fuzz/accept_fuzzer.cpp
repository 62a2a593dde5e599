// accept on any text and delimiters, each in a block of exactly its length plus one, checked
// against the definition of a delimited span: OPEN at the start, then the first CLOSE after it.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Text;

namespace {

// The length of the span, found the plain way, or -1.
int64_t expected_span(std::string_view text, std::string_view open, std::string_view close) {
    if (close.empty() || !text.starts_with(open)) return -1;
    size_t found = text.find(close, open.size());
    if (found == std::string_view::npos) return -1;
    return static_cast<int64_t>(found + close.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // Delimiters are short (the library's own are at most nine bytes); the text takes the rest.
    Text open(input.ConsumeRandomLengthString(16));
    Text close(input.ConsumeRandomLengthString(16));
    Text text(input.ConsumeRemainingBytesAsString());
    int64_t span = accept(text.c_str(), open.c_str(), close.c_str());
    DORVANE_CHECK(span == expected_span({text.c_str(), text.length()},
                                        {open.c_str(), open.length()},
                                        {close.c_str(), close.length()}));
    DORVANE_CHECK(accept(text.c_str(), open.c_str(), close.c_str()) == span);
    return 0;
}
