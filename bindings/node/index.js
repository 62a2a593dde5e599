'use strict';
/**
 * dorvane: libdorvane's one-pass minifiers for HTML, CSS and JavaScript, called in process.
 *
 * A string in gives a string out (encoded and decoded as UTF-8); a Buffer or any Uint8Array in
 * gives a Buffer out holding the same bytes the `dorvane` program writes. The `...Async` forms run
 * on libuv's thread pool and return Promises.
 * @module dorvane
 */
const fs = require('node:fs');
const { fileURLToPath } = require('node:url');
const addon = require('./build/Release/dorvane.node');

/** The addon's number for each type (the order of its table of minifiers). */
const minifiers = { html: 0, css: 1, js: 2 };

function invalid(ErrorType, message, code) {
  const error = new ErrorType(`dorvane: ${message}`);
  error.code = code;
  return error;
}

function minifierFor(type) {
  if (typeof type !== 'string') {
    throw invalid(TypeError, `the type must be a string, not ${typeof type}`, 'ERR_INVALID_ARG_TYPE');
  }
  if (!Object.hasOwn(minifiers, type)) {
    throw invalid(RangeError, `unknown type ${JSON.stringify(type)}: use 'html', 'css' or 'js'`,
      'ERR_INVALID_ARG_VALUE');
  }
  return minifiers[type];
}

/**
 * The type the program gives a file: the path from its last dot on, in any case, is `.html`,
 * `.css` or `.js` (so `notes.css.bak` has none).
 * @param {string | Buffer | URL} path
 * @returns {'html' | 'css' | 'js'}
 */
function typeOfPath(path) {
  let name;
  if (typeof path === 'string') name = path;
  else if (path instanceof URL) name = fileURLToPath(path);
  else if (Buffer.isBuffer(path)) name = path.toString('latin1');
  else {
    throw invalid(TypeError, 'the path must be a string, a Buffer or a URL', 'ERR_INVALID_ARG_TYPE');
  }
  // Without the u flag, /i folds ASCII letters only, as the program's strcasecmp does.
  const dot = name.lastIndexOf('.');
  const match = dot < 0 ? null : /^\.(html|css|js)$/i.exec(name.slice(dot));
  if (match === null) {
    throw invalid(RangeError, `unsupported file type: ${name} (use .html, .css or .js)`,
      'ERR_DORVANE_FILE_TYPE');
  }
  return match[1].toLowerCase();
}

/**
 * Minifies an HTML document.
 * @param {string | Uint8Array} input
 * @returns {string | Buffer} a string for a string, otherwise a Buffer
 */
function minifyHtml(input) {
  return addon.minify(minifiers.html, input);
}

/**
 * Minifies a stylesheet.
 * @param {string | Uint8Array} input
 * @returns {string | Buffer} a string for a string, otherwise a Buffer
 */
function minifyCss(input) {
  return addon.minify(minifiers.css, input);
}

/**
 * Minifies a script. Scripts are passed through unchanged for now: without a parser, a
 * one-pass rewrite cannot know where a line break or a space is significant.
 * @param {string | Uint8Array} input
 * @returns {string | Buffer} a string for a string, otherwise a Buffer
 */
function minifyJs(input) {
  return addon.minify(minifiers.js, input);
}

/**
 * Minifies input of the given type.
 * @param {string | Uint8Array} input
 * @param {'html' | 'css' | 'js'} type
 * @returns {string | Buffer} a string for a string, otherwise a Buffer
 */
function minify(input, type) {
  return addon.minify(minifierFor(type), input);
}

/**
 * Reads a file and minifies it by its extension, as `dorvane SOURCE DESTINATION` does.
 * @param {string | Buffer | URL} path
 * @returns {Buffer} the minified file
 */
function minifyFile(path) {
  const type = typeOfPath(path);
  return addon.minify(minifiers[type], fs.readFileSync(path));
}

/**
 * minifyHtml on libuv's thread pool.
 * @param {string | Uint8Array} input
 * @returns {Promise<string | Buffer>}
 */
function minifyHtmlAsync(input) {
  return addon.minifyAsync(minifiers.html, input);
}

/**
 * minifyCss on libuv's thread pool.
 * @param {string | Uint8Array} input
 * @returns {Promise<string | Buffer>}
 */
function minifyCssAsync(input) {
  return addon.minifyAsync(minifiers.css, input);
}

/**
 * minifyJs on libuv's thread pool.
 * @param {string | Uint8Array} input
 * @returns {Promise<string | Buffer>}
 */
function minifyJsAsync(input) {
  return addon.minifyAsync(minifiers.js, input);
}

/**
 * minify on libuv's thread pool; a bad argument rejects the Promise.
 * @param {string | Uint8Array} input
 * @param {'html' | 'css' | 'js'} type
 * @returns {Promise<string | Buffer>}
 */
function minifyAsync(input, type) {
  let minifier;
  try {
    minifier = minifierFor(type);
  } catch (error) {
    return Promise.reject(error);
  }
  return addon.minifyAsync(minifier, input);
}

/**
 * minifyFile with the file read and minified off the main thread.
 * @param {string | Buffer | URL} path
 * @returns {Promise<Buffer>}
 */
async function minifyFileAsync(path) {
  const type = typeOfPath(path);
  return addon.minifyAsync(minifiers[type], await fs.promises.readFile(path));
}

module.exports = {
  minifyHtml,
  minifyCss,
  minifyJs,
  minify,
  minifyFile,
  minifyHtmlAsync,
  minifyCssAsync,
  minifyJsAsync,
  minifyAsync,
  minifyFileAsync,
};
