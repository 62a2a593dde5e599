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

/* Length of the span that opens with OPEN at the start of TEXT and ends with the first
 * CLOSE after it, or -1 when there is none. */
int64_t accept(const char* text, const char* open, const char* close);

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
