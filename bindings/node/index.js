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
/** Its numbers for the script token pass, for a classic script and for a module. */
const jsTokens = { script: 3, module: 4 };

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

function flag(options, name) {
  const value = options[name];
  if (value === undefined || typeof value === 'boolean') return value === true;
  throw invalid(TypeError, `options.${name} must be a boolean, not ${typeof value}`,
    'ERR_INVALID_ARG_TYPE');
}

/**
 * The addon's number for a script minified with OPTIONS.
 * @param {JsOptions | undefined} options
 */
function jsMinifierFor(options) {
  if (options === undefined) return minifiers.js;
  if (options === null || typeof options !== 'object') {
    throw invalid(TypeError, 'the options must be an object', 'ERR_INVALID_ARG_TYPE');
  }
  const module = flag(options, 'module');
  if (!flag(options, 'tokens')) return minifiers.js;
  return module ? jsTokens.module : jsTokens.script;
}

function minifierWith(type, options) {
  const minifier = minifierFor(type);
  return minifier === minifiers.js ? jsMinifierFor(options) : minifier;
}

/**
 * Rejects with what FIND throws, else runs the addon's asynchronous minifier it names.
 * @param {() => number} find
 * @param {string | Uint8Array} input
 */
function minifyLater(find, input) {
  let minifier;
  try {
    minifier = find();
  } catch (error) {
    return Promise.reject(error);
  }
  return addon.minifyAsync(minifier, input);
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
 * @typedef {object} JsOptions
 * @property {boolean} [tokens] run the token pass, which removes comments and collapses
 *   whitespace (as `dorvane --minify-js` does); without it the script is copied unchanged
 * @property {boolean} [module] the script is a module rather than a classic script, which
 *   tells the token pass that HTML-like comments (`<!--`, `-->`) are not comments
 */

/**
 * Minifies a script. By default it is passed through unchanged; `{tokens: true}` runs the token
 * pass, which copies unchanged from wherever it cannot decide with certainty to the end.
 * @param {string | Uint8Array} input
 * @param {JsOptions} [options]
 * @returns {string | Buffer} a string for a string, otherwise a Buffer
 */
function minifyJs(input, options) {
  return addon.minify(jsMinifierFor(options), input);
}

/**
 * Minifies input of the given type.
 * @param {string | Uint8Array} input
 * @param {'html' | 'css' | 'js'} type
 * @param {JsOptions} [options] for the type 'js'
 * @returns {string | Buffer} a string for a string, otherwise a Buffer
 */
function minify(input, type, options) {
  return addon.minify(minifierWith(type, options), input);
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
 * minifyJs on libuv's thread pool; bad options reject the Promise.
 * @param {string | Uint8Array} input
 * @param {JsOptions} [options]
 * @returns {Promise<string | Buffer>}
 */
function minifyJsAsync(input, options) {
  return minifyLater(() => jsMinifierFor(options), input);
}

/**
 * minify on libuv's thread pool; a bad argument rejects the Promise.
 * @param {string | Uint8Array} input
 * @param {'html' | 'css' | 'js'} type
 * @param {JsOptions} [options] for the type 'js'
 * @returns {Promise<string | Buffer>}
 */
function minifyAsync(input, type, options) {
  return minifyLater(() => minifierWith(type, options), input);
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
