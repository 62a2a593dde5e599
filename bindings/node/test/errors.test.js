'use strict';
// Bad input gets an exception of its own kind from every function, thrown by the synchronous
// forms and given as the rejection of the asynchronous ones, never a result.
const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');
const dorvane = require('..');
const support = require('./support.js');

// Each entry point as [name, synchronous, asynchronous], taking just the input.
const entryPoints = [
  ['minifyHtml', dorvane.minifyHtml, dorvane.minifyHtmlAsync],
  ['minifyCss', dorvane.minifyCss, dorvane.minifyCssAsync],
  ['minifyJs', dorvane.minifyJs, dorvane.minifyJsAsync],
  ['minify', (x) => dorvane.minify(x, 'css'), (x) => dorvane.minifyAsync(x, 'css')],
];

/** Checks that both forms refuse INPUT with an error matching EXPECTED. */
async function refusedEverywhere(input, expected) {
  for (const [name, sync, async] of entryPoints) {
    assert.throws(() => sync(input), expected, name);
    const promise = async(input);
    assert.ok(promise instanceof Promise, `${name}Async throws instead of rejecting`);
    await assert.rejects(promise, expected, `${name}Async`);
  }
}

test('an input that is neither a string nor a Uint8Array is a TypeError', async () => {
  const inputs = [
    undefined, null, 42, 42n, true, Symbol('text'), {}, [], ['a { }'], () => 'a { }',
    new String('a { }'), new ArrayBuffer(4), new DataView(new ArrayBuffer(4)),
    new Int8Array(4), new Uint16Array(4), new Uint8ClampedArray(4),
  ];
  for (const input of inputs) {
    await refusedEverywhere(input, { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  }
});

test('an input holding a NUL byte is a RangeError that says where', async () => {
  const cases = [
    ['a\0b { }', 1],
    ['\0', 0],
    ['é\0', 2],  // the offset counts UTF-8 bytes
    [Buffer.from('a { b : c }\0'), 11],
    [new Uint8Array([0x61, 0, 0x62]), 1],
  ];
  for (const [input, offset] of cases) {
    await refusedEverywhere(input, {
      name: 'RangeError',
      code: 'ERR_DORVANE_NUL_BYTE',
      message: new RegExp(`NUL byte at byte ${offset}: the C library would stop there`),
    });
  }
});

test('an input of 2 GiB or more is a RangeError', async () => {
  // Never written to, so its pages are never touched.
  const huge = Buffer.allocUnsafe(2 ** 31);
  await refusedEverywhere(huge, { name: 'RangeError', code: 'ERR_OUT_OF_RANGE', message: /2 GiB/ });
});

test('a type other than html, css or js is refused', async () => {
  const cases = [
    ['xml', RangeError], ['HTML', RangeError], ['', RangeError], ['toString', RangeError],
    ['__proto__', RangeError], [undefined, TypeError], [1, TypeError], [null, TypeError],
  ];
  for (const [type, ErrorType] of cases) {
    const expected = { name: ErrorType.name };
    assert.throws(() => dorvane.minify('a { }', type), expected, String(type));
    await assert.rejects(dorvane.minifyAsync('a { }', type), expected, String(type));
  }
});

test('minifyFile refuses a bad path and passes on the file system\'s errors', async () => {
  const absent = path.join(support.scratch, 'absent.css');
  const cases = [
    [42, { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' }],
    [path.join(support.examples, 'page.htm'), { name: 'RangeError', code: 'ERR_DORVANE_FILE_TYPE' }],
    [absent, { code: 'ENOENT' }],
  ];
  for (const [file, expected] of cases) {
    assert.throws(() => dorvane.minifyFile(file), expected, String(file));
    await assert.rejects(dorvane.minifyFileAsync(file), expected, String(file));
  }
});
