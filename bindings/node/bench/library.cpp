// Times libdorvane itself on one file, the way bench/throughput.mjs times the Node package: the
// source and the result buffers are allocated and touched once, then the minifier runs over and
// over for at least SECONDS; prints the median run's MB/s (bytes read per second).
//
//   library css|html FILE SECONDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "minify.h"

namespace {

size_t run(const std::string& kind, const char* src, char* dst, size_t n) {
    return kind == "css" ? minify_css(src, dst, n) : minify_html(src, dst);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: library css|html FILE SECONDS\n", stderr);
        return 2;
    }
    const std::string kind = argv[1];
    std::ifstream file(argv[2], std::ios::binary);
    std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const double budget = std::atof(argv[3]);
    std::vector<char> result(source.size() + 1);
    run(kind, source.c_str(), result.data(), source.size());  // warms caches and pages

    std::vector<double> seconds;
    double spent = 0;
    while (spent < budget || seconds.size() < 3) {
        auto start = std::chrono::steady_clock::now();
        run(kind, source.c_str(), result.data(), source.size());
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds.push_back(took.count());
        spent += took.count();
    }
    std::nth_element(seconds.begin(), seconds.begin() + seconds.size() / 2, seconds.end());
    std::printf("%.1f\n", static_cast<double>(source.size()) / 1e6 / seconds[seconds.size() / 2]);
    return 0;
}
