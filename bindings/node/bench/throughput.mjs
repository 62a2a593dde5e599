// Throughput of the Node package on one input per kind built from the pinned corpus (real
// stylesheets and pages, repeated to 10 MB): the calls on the main thread with a Buffer and a
// string, the asynchronous calls with several in flight, libdorvane itself (library.cpp), the
// dorvane program, and the npm minifiers pinned in this folder's package.json.
//
//   node bench/throughput.mjs [--size MB] [--seconds S] [--no-peers]
//
// Run from bindings/node once the addon is built (run-tests or npm run build), after the main
// build (for the program and libdorvane.so); the peers need `npm ci` in bench/ first. Figures are
// megabytes (10^6 bytes) read per second of wall time: the median run of at least --seconds for
// dorvane, the best of five runs for the program, the mean of the runs in --seconds for a peer.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { parseArgs } from 'node:util';

const here = path.dirname(new URL(import.meta.url).pathname);
const repository = path.resolve(here, '..', '..', '..');
const require = createRequire(path.join(here, 'package.json'));
const dorvane = require('..');

const { values: options } = parseArgs({
  options: {
    size: { type: 'string', default: '10' },
    seconds: { type: 'string', default: '1' },
    'no-peers': { type: 'boolean', default: false },
  },
});
const size = Math.round(Number(options.size) * 1e6);
const seconds = Number(options.seconds);
const program = process.env.DORVANE_PROGRAM || path.join(repository, 'build', 'dorvane');
const corpus = process.env.DORVANE_CORPUS || path.join(os.homedir(), '.cache', 'dorvane-corpus');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-bench-'));
process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));

// The packages the library's own benchmark reads, from the corpus tests/corpus/fetch lays out.
const sources = {
  css: ['bootstrap', 'bulma', 'foundation-sites', 'fortawesome-fontawesome-free', 'animate.css',
    'purecss', 'normalize.css'].map((name) => path.join(corpus, 'npm', name)),
  html: ['debian-reference', 'doc/git-doc', 'doc/python3.11']
    .map((name) => path.join(corpus, 'root', 'usr', 'share', name)),
};

function filesOf(dir, kind) {
  return fs.readdirSync(dir, { recursive: true })
    .filter((name) => name.endsWith(`.${kind}`) && !name.endsWith(`.min.${kind}`))
    .sort()
    .map((name) => path.join(dir, name));
}

/** The kind's files end to end, repeated as needed and cut to SIZE bytes. */
function inputOf(kind) {
  const unit = Buffer.concat(sources[kind].flatMap((dir) => filesOf(dir, kind)).map((f) => fs.readFileSync(f)));
  if (unit.length === 0) throw new Error(`no .${kind} files under ${corpus}: run tests/corpus/fetch`);
  const whole = Buffer.concat(Array(Math.ceil(size / unit.length)).fill(unit)).subarray(0, size);
  const file = path.join(work, `input.${kind}`);
  fs.writeFileSync(file, whole);
  return { bytes: whole, text: whole.toString(), file };
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** MB/s of BYTES per call of RUN (which may return a Promise), after one call to warm up. */
async function throughput(run, bytes, { minimumRuns = 3, summary = median } = {}) {
  let output = await run();
  const runs = [];
  for (let spent = 0; spent < seconds || runs.length < minimumRuns;) {
    const start = process.hrtime.bigint();
    output = await run();
    const took = Number(process.hrtime.bigint() - start) / 1e9;
    runs.push(took);
    spent += took;
  }
  return { mbs: bytes / 1e6 / summary(runs), output };
}

function mean(values) {
  return values.reduce((a, b) => a + b, 0) / values.length;
}

function lengthOf(output) {
  return typeof output === 'string' ? Buffer.byteLength(output) : output.length;
}

/** libdorvane's own MB/s on FILE: library.cpp built against the main build's library. */
function libraryThroughput(kind, file) {
  const libraryDir = path.dirname(program);
  if (!fs.existsSync(path.join(libraryDir, 'libdorvane.so'))) return null;
  const harness = path.join(work, 'library');
  if (!fs.existsSync(harness)) {
    execFileSync('c++', ['-std=c++20', '-O2', `-I${path.join(repository, 'lib')}`,
      path.join(here, 'library.cpp'), `-L${libraryDir}`, '-ldorvane', `-Wl,-rpath,${libraryDir}`,
      '-o', harness]);
  }
  return Number(execFileSync(harness, [kind, file, String(seconds)], { encoding: 'utf8' }));
}

/** The program's MB/s on FILE, reading and writing it included: the best of five runs. */
function programThroughput(file) {
  if (!fs.existsSync(program)) return null;
  const times = [];
  for (let i = 0; i < 5; i++) {
    const start = process.hrtime.bigint();
    const run = spawnSync(program, [file, path.join(work, 'output')]);
    if (run.status !== 0) throw new Error(`${program} failed: ${run.stderr}`);
    times.push(Number(process.hrtime.bigint() - start) / 1e9);
  }
  return size / 1e6 / Math.min(...times);
}

const peers = {
  css: {
    'lightningcss transform (minify, errorRecovery)': (input) => require('lightningcss')
      .transform({ filename: 'input.css', code: input.bytes, minify: true, errorRecovery: true }).code,
    'esbuild transformSync (loader css, minify)': (input) => require('esbuild')
      .transformSync(input.text, { loader: 'css', minify: true }).code,
    '@tdewolff/minify (text/css)': (input) => require('@tdewolff/minify').minify('text/css', input.text),
    'clean-css': (input) => new (require('clean-css'))({}).minify(input.text).styles,
    csso: (input) => require('csso').minify(input.text).css,
  },
  html: {
    '@tdewolff/minify (text/html)': (input) => require('@tdewolff/minify').minify('text/html', input.text),
    '@swc/html minifySync': (input) => require('@swc/html').minifySync(input.bytes).code,
    '@minify-html/node': (input) => require('@minify-html/node').minify(input.bytes, {}),
    'html-minifier-terser (collapseWhitespace, removeComments)': (input) => require('html-minifier-terser')
      .minify(input.text, { collapseWhitespace: true, removeComments: true }),
  },
};

function peersAvailable() {
  return !options['no-peers'] && fs.existsSync(path.join(here, 'node_modules'));
}

async function measure(kind) {
  const input = inputOf(kind);
  const name = kind === 'css' ? 'Css' : 'Html';
  const sync = dorvane[`minify${name}`];
  const async = dorvane[`minify${name}Async`];
  const rows = [];
  const add = (label, mbs, output) => rows.push({ label, mbs, output });

  add('libdorvane, in C (library.cpp)', libraryThroughput(kind, input.file));
  let result = await throughput(() => sync(input.bytes), size);
  add(`minify${name}(Buffer)`, result.mbs, result.output);
  result = await throughput(() => sync(input.text), size);
  add(`minify${name}(string)`, result.mbs, result.output);
  for (const inFlight of [1, 4, 16]) {
    const calls = () => Promise.all(Array.from({ length: inFlight }, () => async(input.bytes)));
    result = await throughput(calls, size * inFlight);
    add(`minify${name}Async(Buffer), ${inFlight} in flight`, result.mbs, result.output[0]);
  }
  add('dorvane program (whole process)', programThroughput(input.file));
  if (peersAvailable()) {
    for (const [label, run] of Object.entries(peers[kind])) {
      result = await throughput(() => run(input), size, { minimumRuns: 1, summary: mean });
      add(label, result.mbs, result.output);
    }
  }
  return rows;
}

function table(kind, rows) {
  const lines = [`| ${kind}, ${size / 1e6} MB | MB/s | output |`, '|---|---:|---:|'];
  for (const { label, mbs, output } of rows) {
    const figure = mbs === null ? 'not built' : mbs.toFixed(mbs < 100 ? 1 : 0);
    const share = output === undefined ? '' : `${((lengthOf(output) / size) * 100).toFixed(1)} %`;
    lines.push(`| ${label} | ${figure} | ${share} |`);
  }
  return lines.join('\n');
}

console.log(`node ${process.version}, UV_THREADPOOL_SIZE=${process.env.UV_THREADPOOL_SIZE ?? 4},` +
  ` ${os.cpus().length} CPUs (${os.cpus()[0].model})\n`);
for (const kind of ['css', 'html']) {
  console.log(`${table(kind.toUpperCase(), await measure(kind))}\n`);
}
