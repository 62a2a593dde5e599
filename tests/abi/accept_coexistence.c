/* dorvane exports a function named accept, as the C library's socket call is named. Its
 * symbol version keeps the two apart: this program calls dorvane's, and a library loaded
 * after dorvane still gets the C library's accept(2). */
#define _GNU_SOURCE

#include <link.h>
#include <stdio.h>
#include <string.h>

#include "loopback_server.h"
#include "minify.h"

static int failures;

static void expect(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

/* Where the two libraries stand in the load order, which is the order symbols are searched. */
struct load_order {
    int position;
    int dorvane;
    int server;
};

static bool path_names(const char* path, const char* file) {
    const char* slash = strrchr(path, '/');
    return strcmp(slash != NULL ? slash + 1 : path, file) == 0;
}

static int note_position(struct dl_phdr_info* object, size_t size, void* data) {
    (void)size;
    struct load_order* order = data;
    if (path_names(object->dlpi_name, "libdorvane.so.1")) order->dorvane = order->position;
    if (path_names(object->dlpi_name, "libdorvane_loopback_server.so")) {
        order->server = order->position;
    }
    ++order->position;
    return 0;
}

/* The check proves nothing unless dorvane is searched before the server library. */
static void check_dorvane_loads_first(void) {
    struct load_order order = {0, -1, -1};
    dl_iterate_phdr(note_position, &order);
    expect(order.dorvane >= 0, "libdorvane.so.1 is loaded");
    expect(order.server >= 0, "libdorvane_loopback_server.so is loaded");
    expect(order.dorvane < order.server,
           "libdorvane.so.1 is loaded, and so searched, before the server library");
}

static void check_dorvane_accept(const char* when) {
    if (accept("<!-- a -->rest", "<!--", "-->") != 10) {
        fprintf(stderr, "FAIL: %s, dorvane's accept does not find the comment span\n", when);
        ++failures;
    }
}

int main(void) {
    check_dorvane_loads_first();
    check_dorvane_accept("before the socket is served");
    int served = serve_one_loopback_connection();
    if (served != LOOPBACK_OK) {
        fprintf(stderr, "FAIL: the server library's accept(2) round trip failed at step %d\n",
                served);
        ++failures;
    }
    check_dorvane_accept("after the socket is served");
    if (failures != 0) {
        fprintf(stderr, "%d check(s) of accept coexistence failed\n", failures);
        return 1;
    }
    return 0;
}
