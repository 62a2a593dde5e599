// What every fuzz target shares: exact-size copies of its input, so that AddressSanitizer
// sees a read one byte past a text, and a check that stops the run on a broken promise.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace dorvane_fuzz {

// Ends the run as a finding; libFuzzer saves the input that led here.
[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: broken promise: %s\n", file, line, what);
    std::abort();
}

#define DORVANE_CHECK(condition)                                                \
    do {                                                                        \
        if (!(condition)) ::dorvane_fuzz::fail(#condition, __FILE__, __LINE__); \
    } while (false)

// A heap block of exactly SIZE bytes, the only memory the code under test may touch.
class Block {
  public:
    explicit Block(size_t size) : bytes_(static_cast<char*>(std::malloc(size))) {
        if (bytes_ == nullptr) std::abort();  // malloc(0) still gives a block, of no bytes
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::free(bytes_); }
    char* data() const { return bytes_; }

  private:
    char* bytes_;
};

// TEXT as a NUL-terminated string in a block of exactly its length plus one. A NUL inside the
// input ends the text there, as it does for every caller of the library.
class Text {
  public:
    explicit Text(std::string_view text)
        : length_(strnlen(text.data(), text.size())), block_(length_ + 1) {
        std::memcpy(block_.data(), text.data(), length_);
        block_.data()[length_] = '\0';
    }
    const char* c_str() const { return block_.data(); }
    size_t length() const { return length_; }

  private:
    size_t length_;
    Block block_;
};

inline std::string_view bytes_of(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The output a minifier left in DESTINATION (room bytes) when it returned LENGTH: it must fit
// the room, end with a NUL just where the length says, and be no longer than its input.
inline std::string_view checked_output(const Block& destination, size_t room, size_t length,
                                       size_t input_length) {
    DORVANE_CHECK(length < room);
    DORVANE_CHECK(length <= input_length);
    DORVANE_CHECK(destination.data()[length] == '\0');
    DORVANE_CHECK(std::strlen(destination.data()) == length);
    return {destination.data(), length};
}

}  // namespace dorvane_fuzz
