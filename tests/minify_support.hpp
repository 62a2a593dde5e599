// Runs the minifiers the way the buffer contract allows: a destination of exactly the source
// length plus one byte, followed by guard bytes that must stay untouched.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "minify.h"

namespace dorvane_test {

inline constexpr char kGuard = '\x5a';
inline constexpr size_t kGuardBytes = 16;

// A destination of ROOM bytes with guard bytes behind it.
class Destination {
  public:
    explicit Destination(size_t room) : room_(room), bytes_(room + kGuardBytes, kGuard) {}
    char* data() { return bytes_.data(); }

    // The output of a call that reported LENGTH bytes: checks the terminator and the guard.
    std::string result(size_t length) {
        EXPECT_LT(length, room_) << "output does not fit the destination";
        if (length >= room_) return {};
        EXPECT_EQ(bytes_[length], '\0') << "missing terminator";
        EXPECT_EQ(std::strlen(bytes_.data()), length) << "returned length differs from strlen";
        for (size_t k = room_; k < bytes_.size(); ++k) {
            EXPECT_EQ(bytes_[k], kGuard) << "wrote past the destination at " << k;
        }
        return std::string(bytes_.data(), length);
    }

  private:
    size_t room_;
    std::vector<char> bytes_;
};

inline std::string css(std::string_view source) {
    std::string text(source);
    Destination dst(text.size() + 1);
    return dst.result(minify_css(text.c_str(), dst.data(), text.size()));
}

// Minifies the first N bytes of TEXT as a region inside a longer text.
inline std::string css_region(std::string_view source, size_t n) {
    std::string text(source);
    Destination dst(n + 1);
    return dst.result(minify_css(text.c_str(), dst.data(), n));
}

inline std::string html(std::string_view source) {
    std::string text(source);
    Destination dst(text.size() + 1);
    return dst.result(minify_html(text.c_str(), dst.data()));
}

inline std::string html_scripts(std::string_view source) {
    std::string text(source);
    Destination dst(text.size() + 1);
    return dst.result(minify_html_scripts(text.c_str(), dst.data()));
}

// Minify this input and expect that output.
struct Case {
    std::string_view input;
    std::string_view expected;
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << '"' << c.input << '"';
}

// COUNT pieces picked at random and joined: texts shaped like the inputs the rules care about.
template <size_t N>
std::string random_text(std::mt19937& rng, const std::string_view (&pieces)[N], size_t count) {
    std::uniform_int_distribution<size_t> pick(0, N - 1);
    std::string text;
    for (size_t k = 0; k < count; ++k)
        text += pieces[pick(rng)];
    return text;
}

}  // namespace dorvane_test
