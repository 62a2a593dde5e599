/* AddressSanitizer's runtime defines an accept of its own, the socket call's interceptor, with
 * no symbol version, and comes first in every instrumented program's search order; an
 * unversioned definition satisfies a versioned reference, so a test's call of dorvane's
 * accept (accept@DORVANE_1.0, through minify.h) would reach the interceptor. Test programs of
 * a sanitized build are linked with -Wl,--wrap=accept@DORVANE_1.0: their calls come here and
 * go to dorvane's definition, taken by its version from the library itself. */
#define _GNU_SOURCE

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef int64_t (*span_function)(const char* text, const char* open, const char* close);

static span_function library_accept(void) {
    static span_function found;
    if (found == NULL) {
        /* Already loaded as a dependency of the test program: this only finds it. */
        void* library = dlopen("libdorvane.so.1", RTLD_NOW | RTLD_NOLOAD);
        void* symbol = library != NULL ? dlvsym(library, "accept", "DORVANE_1.0") : NULL;
        if (symbol == NULL) {
            fprintf(stderr, "accept_wrap: no accept@DORVANE_1.0 in libdorvane.so.1: %s\n",
                    dlerror());
            abort();
        }
        *(void**)&found = symbol;
    }
    return found;
}

/* The name the linker gives the wrapped reference, __wrap_accept@DORVANE_1.0. */
int64_t wrapped_accept(const char* text, const char* open, const char* close);
__asm__(".symver wrapped_accept, __wrap_accept@DORVANE_1.0");

int64_t wrapped_accept(const char* text, const char* open, const char* close) {
    return library_accept()(text, open, close);
}
