/* A network program's view of minify.h: one file includes the socket headers and minify.h,
 * in either order (MINIFY_H_FIRST), calls dorvane's span function by its prefixed name, and
 * serves a loopback connection with accept(2) from its own code (loopback_server.c is built
 * into this program), so both calls bind by name from one executable. */
#ifdef MINIFY_H_FIRST
#define DORVANE_NO_PLAIN_ACCEPT
#include <sys/socket.h>
#include "minify.h"
#else
#include <sys/socket.h>
#include "minify.h"
#endif

#include <stdio.h>

#include "loopback_server.h"

int main(void) {
    int failures = 0;
    if (dorvane_accept("<!-- a -->rest", "<!--", "-->") != 10) {
        fputs("FAIL: dorvane_accept does not find the 10-byte comment span\n", stderr);
        ++failures;
    }
    int served = serve_one_loopback_connection();
    if (served != LOOPBACK_OK) {
        fprintf(stderr, "FAIL: the program's own accept(2) round trip failed at step %d\n", served);
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
