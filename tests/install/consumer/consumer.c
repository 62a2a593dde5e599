/* A program built against an installed dorvane: the header is found as <minify.h> through
 * the package's include path, and the minifiers run from the installed shared library. */
#include <minify.h>
#include <stdio.h>
#include <string.h>

static int failures;

static void expect_output(const char* what, const char* got, size_t length, const char* want) {
    if (strcmp(got, want) != 0 || length != strlen(want)) {
        fprintf(stderr, "FAIL: %s gave \"%s\" (%zu bytes), not \"%s\"\n", what, got, length, want);
        ++failures;
    }
}

int main(void) {
    char out[64];
    const char* css = "a { color : black ; margin: 0px }";
    expect_output("minify_css", out, minify_css(css, out, strlen(css)), "a{color:#000;margin:0}");
    const char* page = "<p>\n  Hello <!-- note --><b>world</b>\n</p>";
    expect_output("minify_html", out, minify_html(page, out), "<p>Hello <b>world</b></p>");
    if (failures == 0) puts("consumer: the installed library works");
    return failures == 0 ? 0 : 1;
}
