// The header used from C++: the declarations sit in extern "C", so the call below links
// against the library's unmangled symbol.
#include <cstdio>

#include "minify.h"

int main() {
    if (accept("<!-- a -->rest", "<!--", "-->") != 10) {
        std::fputs("FAIL: accept called from C++ does not find the 10-byte comment span\n", stderr);
        return 1;
    }
    return 0;
}
