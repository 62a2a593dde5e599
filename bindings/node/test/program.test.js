'use strict';
// Every form of the API gives the program's bytes: the examples, a fixed sample of the pinned
// corpus, and the choice of minifier by file name.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { pathToFileURL } = require('node:url');
const dorvane = require('..');
const support = require('./support.js');

const noProgram = support.missing(support.program, 'DORVANE_PROGRAM');

function isUtf8(bytes) {
  return Buffer.from(bytes.toString('utf8')).equals(bytes);
}

// The ways a file's text can reach the library, each as a Promise of the result's bytes.
const forms = {
  minifyFile: (file) => dorvane.minifyFile(file),
  minifyFileAsync: (file) => dorvane.minifyFileAsync(file),
  'minify(Buffer)': (file, bytes) => dorvane.minify(bytes, support.typeOf(file)),
  'minifyAsync(Uint8Array)': (file, bytes) =>
    dorvane.minifyAsync(new Uint8Array(bytes), support.typeOf(file)),
  'minify(string)': (file, bytes) =>
    isUtf8(bytes) ? Buffer.from(dorvane.minify(bytes.toString(), support.typeOf(file))) : null,
};

const byType = {
  html: [dorvane.minifyHtml, dorvane.minifyHtmlAsync],
  css: [dorvane.minifyCss, dorvane.minifyCssAsync],
  js: [dorvane.minifyJs, dorvane.minifyJsAsync],
};

/**
 * What FORM made of FILE when it should have given EXPECTED, or should have refused the file
 * for its NUL byte (EXPECTED null): the program minifies only the text before one.
 */
async function mismatch(form, run, file, bytes, expected) {
  try {
    const got = await run(file, bytes);
    if (got === null) return null;  // a form that does not apply to this file
    if (expected === null) return `${form} took a NUL byte: ${file}`;
    return expected.equals(got) ? null : `${form}: ${file}`;
  } catch (error) {
    if (expected === null && error.code === 'ERR_DORVANE_NUL_BYTE') return null;
    return `${form} threw ${error.message}: ${file}`;
  }
}

/** The files, with each form whose result differs from the program's. */
async function mismatches(files) {
  const found = [];
  for (const file of files) {
    const bytes = fs.readFileSync(file);
    const expected = bytes.includes(0) ? null : support.runProgram(file).output;
    const [sync, async] = byType[support.typeOf(file)];
    const results = { ...forms, sync: () => sync(bytes), async: () => async(bytes) };
    for (const [form, run] of Object.entries(results)) {
      const problem = await mismatch(form, run, file, bytes, expected);
      if (problem !== null) found.push(problem);
    }
  }
  return found;
}

test('the examples give the program\'s bytes', { skip: noProgram }, async () => {
  const files = support.filesUnder(support.examples, /\.(html|css|js)$/);
  assert.ok(files.length >= 2);
  assert.deepEqual(await mismatches(files), []);
});

test('a sample of the corpus gives the program\'s bytes', {
  skip: noProgram || support.missing(support.corpus, 'DORVANE_CORPUS'),
}, async () => {
  const files = support.corpusSample(300);
  for (const type of ['html', 'css', 'js']) {
    assert.ok(files.some((f) => support.typeOf(f) === type), `no .${type} file in the sample`);
  }
  assert.deepEqual(await mismatches(files), []);
});

test('files are minified by the type the program gives their name', { skip: noProgram }, () => {
  // The text reads differently as each type: HTML collapses the spaces, CSS drops the comment
  // and the spaces around the colon, JavaScript keeps it all.
  const text = '<p>  a  </p>\n/* note */ b { c : d }\n';
  const cases = [
    ['page.html', 'html'], ['PAGE.HTML', 'html'], ['style.Css', 'css'], ['app.jS', 'js'],
    ['archive.tar.css', 'css'], ['.css', 'css'], ['dots.in.name.js', 'js'],
    ['notes.css.bak', null], ['page.htm', null], ['README', null], ['trailing.', null],
    ['folder.css/file', null], ['style.cſs', null],
  ];
  fs.mkdirSync(path.join(support.scratch, 'names', 'folder.css'), { recursive: true });
  for (const [name, type] of cases) {
    const file = path.join(support.scratch, 'names', name);
    fs.writeFileSync(file, text);
    const program = support.runProgram(file);
    if (type === null) {
      assert.equal(program.status, 2, `the program takes ${name}`);
      assert.throws(() => dorvane.minifyFile(file), { name: 'RangeError', code: 'ERR_DORVANE_FILE_TYPE' });
      continue;
    }
    const expected = Buffer.from(dorvane.minify(text, type));
    assert.deepEqual(program.output, expected, name);
    assert.deepEqual(dorvane.minifyFile(file), expected, name);
    assert.deepEqual(dorvane.minifyFile(Buffer.from(file)), expected, name);
    assert.deepEqual(dorvane.minifyFile(pathToFileURL(file)), expected, name);
  }
});

test('a string and its UTF-8 bytes give the same result', () => {
  const cases = [
    ['css', 'a { color : red ; }'],  // ASCII only, which takes a path of its own
    ['css', 'a { content : "é ✓ 😀" ; }'],
    ['html', '<p title="ß">  Grüße,   世界  </p>\n'],
    ['js', 'const s = "😀";\n'],
    // A lone surrogate cannot be UTF-8: it becomes U+FFFD, as Buffer.from(string) makes it.
    ['css', 'a { content : "\uD800" }'],
  ];
  for (const [type, text] of cases) {
    const fromString = dorvane.minify(text, type);
    assert.equal(typeof fromString, 'string');
    assert.deepEqual(Buffer.from(fromString), dorvane.minify(Buffer.from(text), type), text);
  }
});

test('a Buffer result is exactly as long as its bytes, in memory of its own', () => {
  const input = Buffer.from(fs.readFileSync(path.join(support.examples, 'style.css')));
  for (const result of [dorvane.minifyCss(input), dorvane.minifyCss(new Uint8Array(input))]) {
    assert.ok(Buffer.isBuffer(result));
    assert.ok(result.length < input.length);
    assert.equal(result.buffer.byteLength, result.length);
  }
  assert.deepEqual(dorvane.minifyCss(Buffer.alloc(0)), Buffer.alloc(0));
  assert.equal(dorvane.minifyHtml(''), '');
});

test('a view into a larger buffer is read from its own offset', () => {
  const whole = Buffer.from('XXXX a { b : c } YYYY');
  assert.equal(dorvane.minifyCss(whole.subarray(4, 17)).toString(), 'a{b:c}');
});
