// replace_str at any position of any text, with any literal and replacement: it writes the
// replacement and its NUL at the write position of a block with exactly that room, or, when
// the literal is not there, changes neither the block nor the positions.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string_view>

#include "fuzz_support.hpp"
#include "minify.h"

using dorvane_fuzz::Block;
using dorvane_fuzz::Text;

namespace {

constexpr char kUnwritten = '\x5a';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Text literal(input.ConsumeRandomLengthString(16));
    Text replacement(input.ConsumeRandomLengthString(16));
    auto read_choice = input.ConsumeIntegral<uint16_t>();
    auto write_at = input.ConsumeIntegralInRange<int64_t>(0, 64);
    Text source(input.ConsumeRemainingBytesAsString());
    auto read_at = static_cast<int64_t>(read_choice % (source.length() + 1));
    size_t room = static_cast<size_t>(write_at) + replacement.length() + 1;
    Block destination(room);
    std::memset(destination.data(), kUnwritten, room);

    std::string_view rest(source.c_str() + read_at, source.length() - static_cast<size_t>(read_at));
    bool present = rest.starts_with(std::string_view(literal.c_str(), literal.length()));
    int64_t i = read_at;
    int64_t o = write_at;
    bool replaced = replace_str(source.c_str(), destination.data(), &i, &o, literal.c_str(),
                                replacement.c_str());
    DORVANE_CHECK(replaced == present);
    if (replaced) {
        DORVANE_CHECK(i == read_at + static_cast<int64_t>(literal.length()));
        DORVANE_CHECK(o == write_at + static_cast<int64_t>(replacement.length()));
        DORVANE_CHECK(std::strcmp(destination.data() + write_at, replacement.c_str()) == 0);
    } else {
        DORVANE_CHECK(i == read_at && o == write_at);
    }
    // Nothing before the write position is touched, nor anything at all without a replacement.
    size_t untouched = replaced ? static_cast<size_t>(write_at) : room;
    for (size_t k = 0; k < untouched; ++k)
        DORVANE_CHECK(destination.data()[k] == kUnwritten);
    return 0;
}
