/// <reference types="node" />
/**
 * dorvane: libdorvane's one-pass minifiers for HTML, CSS and JavaScript, called in process.
 *
 * A string in gives a string out (encoded and decoded as UTF-8); a Buffer or any Uint8Array in
 * gives a Buffer out holding the same bytes the `dorvane` program writes.
 *
 * Every function throws (the `...Async` forms reject with) a TypeError for an input that is not
 * a string, Buffer or Uint8Array, and a RangeError for an input holding a NUL byte (the C library
 * would stop there), for an input of 2 GiB or more, and for an unknown type; a TypeError for
 * options that are not an object of booleans.
 */

/** The kinds of text dorvane minifies. */
export type MinifyType = 'html' | 'css' | 'js';

/** A file's name as node:fs takes it. */
export type FilePath = string | Buffer | URL;

/** Minifies an HTML document. */
export function minifyHtml(input: string): string;
export function minifyHtml(input: Uint8Array): Buffer;

/** Minifies a stylesheet. */
export function minifyCss(input: string): string;
export function minifyCss(input: Uint8Array): Buffer;

/** How a script is minified. */
export interface JsOptions {
  /**
   * Run the token pass, which removes comments and collapses whitespace as
   * `dorvane --minify-js` does, copying unchanged from wherever it cannot decide with certainty
   * to the end. Without it (the default) the script is copied unchanged.
   */
  tokens?: boolean;
  /** The script is a module, where `<!--` and `-->` are not comments (default false). */
  module?: boolean;
}

/** Minifies a script: copied unchanged unless `options.tokens` asks for the token pass. */
export function minifyJs(input: string, options?: JsOptions): string;
export function minifyJs(input: Uint8Array, options?: JsOptions): Buffer;

/** Minifies input of the given type; `options` apply to the type 'js'. */
export function minify(input: string, type: MinifyType, options?: JsOptions): string;
export function minify(input: Uint8Array, type: MinifyType, options?: JsOptions): Buffer;

/**
 * Reads a file and minifies it by its extension, as `dorvane SOURCE DESTINATION` does: the name
 * from its last dot on, in any case, must be `.html`, `.css` or `.js` (else a RangeError).
 */
export function minifyFile(path: FilePath): Buffer;

/** minifyHtml on libuv's thread pool. */
export function minifyHtmlAsync(input: string): Promise<string>;
export function minifyHtmlAsync(input: Uint8Array): Promise<Buffer>;

/** minifyCss on libuv's thread pool. */
export function minifyCssAsync(input: string): Promise<string>;
export function minifyCssAsync(input: Uint8Array): Promise<Buffer>;

/** minifyJs on libuv's thread pool. */
export function minifyJsAsync(input: string, options?: JsOptions): Promise<string>;
export function minifyJsAsync(input: Uint8Array, options?: JsOptions): Promise<Buffer>;

/** minify on libuv's thread pool. */
export function minifyAsync(input: string, type: MinifyType, options?: JsOptions): Promise<string>;
export function minifyAsync(input: Uint8Array, type: MinifyType, options?: JsOptions): Promise<Buffer>;

/** minifyFile with the file read and minified off the main thread. */
export function minifyFileAsync(path: FilePath): Promise<Buffer>;
