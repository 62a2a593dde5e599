/* libdorvane: one-pass minifiers for HTML, CSS and JavaScript.
 *
 * Every function works on NUL-terminated byte strings and caller-owned
 * buffers. A destination must have room for the source text's length plus
 * one byte: no minifier writes more bytes than it reads, and each ends its
 * output with a NUL. The library keeps no state and allocates nothing, so
 * calls on different buffers may run on several threads at once. */
#ifndef DORVANE_MINIFY_H
#define DORVANE_MINIFY_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Minifies the whole HTML text SRC into DST; returns the bytes written before the NUL. */
size_t minify_html(const char* src, char* dst);

/* Minifies the first N bytes of SRC (N at most its length) into DST; returns the bytes
 * written before the NUL. */
size_t minify_css(const char* src, char* dst, size_t n);

/* Copies the script SRC, terminator included, into DST; returns its length. N is unused. */
size_t minify_js(const char* src, char* dst, size_t n);

/* Since DORVANE_1.1. Removes the comments of the first N bytes of the script SRC (N at most
 * its length) and collapses its whitespace into DST; returns the bytes written before the
 * NUL. GOAL says how the script is loaded: DORVANE_JS_MODULE for a module, DORVANE_JS_SCRIPT
 * for a classic script (where HTML-like comments exist). What the pass cannot decide with
 * certainty it copies unchanged, from there to the end. */
#define DORVANE_JS_SCRIPT 0
#define DORVANE_JS_MODULE 1
size_t minify_js_tokens(const char* src, char* dst, size_t n, int goal);

/* Since DORVANE_1.1. As minify_html, and the text of each inline script that runs as code (a
 * classic script or a module, without src) goes through minify_js_tokens as well. A script
 * whose rewritten text would hold a "<!--" or "</script" that was not there, or would end
 * elsewhere in a browser, keeps its text as written, as do data blocks (JSON, templates, import
 * maps) and scripts of other types. */
size_t minify_html_scripts(const char* src, char* dst);

/* Length of the span that opens with OPEN at the start of TEXT and ends with the first
 * CLOSE after it, or -1 when there is none.
 *
 * The library exports it as accept, the socket call's name, and only by its version
 * (accept@DORVANE_1.0): a reference to plain accept, such as a socket program's, binds to
 * the C library's accept(2) whatever the link order. Here it is declared as dorvane_accept,
 * bound to that versioned symbol, and as accept too unless the socket headers came first or
 * DORVANE_NO_PLAIN_ACCEPT is defined (for a file that includes them after this one). */
int64_t dorvane_accept(const char* text, const char* open, const char* close);
/* DORVANE_STATIC: the library's sources are compiled into the program or module itself (as the
 * Node and Python packages do), which has no version node to bind the name to. */
#ifndef DORVANE_STATIC
__asm__(".symver dorvane_accept, accept@DORVANE_1.0");
#endif
#if !defined(_SYS_SOCKET_H) && !defined(DORVANE_NO_PLAIN_ACCEPT)
int64_t accept(const char* text, const char* open, const char* close) __asm__("dorvane_accept");
#endif

/* True for tab, line feed, carriage return and space. */
bool is_spc(char c);

/* Copies the N-byte tag TAG to DST with its whitespace normalised; returns the bytes
 * written (no terminator). */
int64_t copy_tag(const char* tag, char* dst, int64_t n);

/* If SRC at *I starts with LITERAL, writes REPLACEMENT (and a NUL) to DST at *O, advances
 * both positions and returns true; otherwise changes nothing and returns false. */
bool replace_str(const char* src, char* dst, int64_t* i, int64_t* o, const char* literal,
                 const char* replacement);

#ifdef __cplusplus
}
#endif

#endif
