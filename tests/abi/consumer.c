/* An outside C program's view of libdorvane: the header compiles as strict C11, every
 * exported function links by its plain name and gives the documented result. */
#include <stdio.h>
#include <string.h>

#include "minify.h"

/* Failures are counted instead of ending the run, so one run reports each failed check and main
   turns the count into the exit status. */
static int failures;

static void expect(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

/* Destinations start filled with this byte, so a stray or missing write shows. */
enum { UNWRITTEN = '#' };

static void check_minify_js(void) {
    char dst[32];
    memset(dst, UNWRITTEN, sizeof dst);
    /* The script is 10 bytes long. The strcmp below also proves the terminator: without a NUL at
       dst[10] it would meet the '#' fill there and differ. */
    size_t written = minify_js("var a = 1;", dst, 10);
    expect(written == 10, "minify_js(\"var a = 1;\") returns 10");
    expect(strcmp(dst, "var a = 1;") == 0, "minify_js copies the script unchanged");
}

static void check_minify_js_tokens(void) {
    char dst[32];
    memset(dst, UNWRITTEN, sizeof dst);
    /* Of the 17 bytes, 8 remain. The space in "var a" has to stay, or the two words would join
       into one name. */
    size_t written = minify_js_tokens("var a = 1; // one", dst, 17, DORVANE_JS_SCRIPT);
    expect(written == 8 && strcmp(dst, "var a=1;") == 0,
           "minify_js_tokens removes the comment and the spaces of a script");
    /* In a classic script "<!--" starts a comment that would swallow the y. In a module it reads
       as the operators <, ! and --, so only the three spaces go: 11 - 3 = 8. */
    written = minify_js_tokens("x = 1 <!--y", dst, 11, DORVANE_JS_MODULE);
    expect(written == 8 && strcmp(dst, "x=1<!--y") == 0, "a module has no HTML-like comments");
}

static void check_accept(void) {
    expect(accept("<!-- a -->rest", "<!--", "-->") == 10,
           "accept finds the 10-byte comment span in \"<!-- a -->rest\"");
    /* The opener matches here, so the -1 comes from the missing closer. */
    expect(accept("<pre>x", "<pre>", "</pre>") == -1,
           "accept returns -1 for \"<pre>x\", which has no \"</pre>\"");
}

static void check_is_spc(void) {
    expect(is_spc('\t'), "is_spc('\\t') is true");
    /* C's isspace accepts a vertical tab, so this fails if is_spc is ever built on it. */
    expect(!is_spc('\v'), "is_spc('\\v') is false");
}

static void check_replace_str(void) {
    char dst[32];
    memset(dst, UNWRITTEN, sizeof dst);
    int64_t i = 0;
    int64_t o = 0;
    /* The two positions move by different amounts: 5 for the literal read, 4 for the replacement
       written. The NUL at dst[4] is not counted in o. */
    bool replaced = replace_str("black;", dst, &i, &o, "black", "#000");
    expect(replaced, "replace_str replaces \"black\" at the start of \"black;\"");
    expect(i == 5, "replace_str advances the read position past \"black\" (to 5)");
    expect(o == 4, "replace_str advances the write position past \"#000\" (to 4)");
    expect(strcmp(dst, "#000") == 0, "replace_str writes \"#000\" and a NUL");
}

static void check_copy_tag(void) {
    char dst[32];
    memset(dst, UNWRITTEN, sizeof dst);
    /* The space before the slash goes, so 6 bytes become 5. With no terminator promised, the bytes
       are compared with memcmp, and dst[5] must still hold the fill. */
    int64_t written = copy_tag("<br />", dst, 6);
    expect(written == 5, "copy_tag(\"<br />\") returns 5");
    expect(memcmp(dst, "<br/>", 5) == 0, "copy_tag writes \"<br/>\"");
    expect(dst[5] == UNWRITTEN, "copy_tag writes no terminator");
}

static void check_minify_css(void) {
    char dst[32];
    memset(dst, UNWRITTEN, sizeof dst);
    /* The 21 bytes shrink to 13: the spaces and the semicolon before "}" go, and "black" becomes
       the shorter "#000". */
    size_t written = minify_css("a { color : black ; }", dst, 21);
    expect(written == 13, "minify_css(\"a { color : black ; }\") returns 13");
    expect(strcmp(dst, "a{color:#000}") == 0, "minify_css writes \"a{color:#000}\"");
}

static void check_minify_html(void) {
    const char* page = "<p>Hello <b>world</b></p>";
    char dst[32];
    memset(dst, UNWRITTEN, sizeof dst);
    /* There is no length argument, so the page's NUL marks its end. The space before "<b>" must
       survive because it separates two words on the rendered page. */
    size_t written = minify_html(page, dst);
    expect(strcmp(dst, page) == 0, "minify_html leaves \"<p>Hello <b>world</b></p>\" unchanged");
    expect(written == strlen(page), "minify_html returns the length it wrote");
}

int main(void) {
    /* Each check fills its own buffer, so their order does not matter. */
    check_minify_js();
    check_minify_js_tokens();
    check_accept();
    check_is_spc();
    check_replace_str();
    check_copy_tag();
    check_minify_css();
    check_minify_html();
    if (failures != 0) {
        fprintf(stderr, "%d check(s) of the C interface failed\n", failures);
        return 1;
    }
    return 0;
}
