'use strict';
// The script token pass through every form of the API gives `dorvane --minify-js`'s bytes
// (.mjs files as modules), and without {tokens: true} a script stays a copy.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const dorvane = require('..');
const support = require('./support.js');

// Scripts and modules of the pinned corpus, relative to its npm folder.
const corpusFiles = [
  'acorn/dist/acorn.js',
  'acorn/dist/acorn.mjs',
  'jquery/dist/jquery.js',
  'lodash/lodash.js',
  'markdown-it/dist/markdown-it.mjs',
];

// HTML-like comments are comments in a classic script only, so the goal changes this result.
const goalSensitive = 'let a = 1 // one\n<!-- html-like\nlet b = a\n-->  also\n;\n';

function programTokens(file) {
  const run = spawnSync(support.program, ['--minify-js', file, '-'], { maxBuffer: 1 << 26 });
  if (run.error) throw run.error;
  assert.equal(run.status, 0, `${file}: ${run.stderr}`);
  return run.stdout;
}

// Every form, each given the file's bytes and the options, as a Promise of the result's bytes.
const forms = {
  minifyJs: (bytes, options) => dorvane.minifyJs(bytes, options),
  minifyJsAsync: (bytes, options) => dorvane.minifyJsAsync(bytes, options),
  minify: (bytes, options) => dorvane.minify(bytes, 'js', options),
  minifyAsync: (bytes, options) => dorvane.minifyAsync(new Uint8Array(bytes), 'js', options),
  'minifyJs(string)': async (bytes, options) =>
    Buffer.from(dorvane.minifyJs(bytes.toString(), options)),
};

async function check(file) {
  const bytes = fs.readFileSync(file);
  const expected = programTokens(file);
  const options = { tokens: true, module: file.endsWith('.mjs') };
  assert.ok(expected.length < bytes.length, `the token pass left ${file} whole`);
  for (const [form, run] of Object.entries(forms)) {
    assert.ok(expected.equals(await run(bytes, options)), `${form} with tokens: ${file}`);
    assert.ok(bytes.equals(await run(bytes, { module: options.module })), `${form} copy: ${file}`);
    assert.ok(bytes.equals(await run(bytes)), `${form} without options: ${file}`);
  }
}

test('the token pass gives the program\'s bytes for scripts and modules', {
  skip: support.missing(support.program, 'DORVANE_PROGRAM'),
}, async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-tokens-'));
  try {
    const inline = ['goal.js', 'goal.mjs'].map((name) => path.join(folder, name));
    for (const file of inline) fs.writeFileSync(file, goalSensitive);
    assert.notDeepEqual(programTokens(inline[0]), programTokens(inline[1]));
    for (const file of inline) await check(file);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('the token pass gives the program\'s bytes on the corpus', {
  skip: support.missing(support.program, 'DORVANE_PROGRAM') ||
    support.missing(support.corpus, 'DORVANE_CORPUS'),
}, async () => {
  for (const name of corpusFiles) await check(path.join(support.corpus, 'npm', name));
});

test('options that are not an object of booleans are refused', async () => {
  const refused = [null, 'tokens', { tokens: 1 }, { tokens: true, module: 'yes' }];
  for (const options of refused) {
    const expected = { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' };
    assert.throws(() => dorvane.minifyJs('a', options), expected);
    assert.throws(() => dorvane.minify('a', 'js', options), expected);
    await assert.rejects(dorvane.minifyJsAsync('a', options), expected);
    await assert.rejects(dorvane.minifyAsync('a', 'js', options), expected);
  }
});
