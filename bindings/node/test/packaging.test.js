'use strict';
// The tarball `npm pack` makes carries the library's sources, kernels and list of them included:
// installed away from the repository, it builds an addon that loads and minifies.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');

const packageDir = path.resolve(__dirname, '..');

function npm(args, cwd) {
  const run = spawnSync('npm', [...args, '--no-audit', '--no-fund'], { cwd, encoding: 'utf8' });
  if (run.error) throw run.error;
  assert.equal(run.status, 0, run.stdout + run.stderr);
  return run.stdout;
}

// Calls of the package's functions, by name and arguments.
const calls = [
  ['minifyCss', 'a { color : black }'],
  ['minifyJs', 'a  =  1 /* one */\n<!-- two', { tokens: true }],
];

// Prints the results of the calls in its first argument, made with the installed package.
const callEach = "const d = require('dorvane'); const calls = JSON.parse(process.argv[1]); " +
  'console.log(JSON.stringify(calls.map(([f, ...args]) => d[f](...args))))';

test('the packed package builds and runs on its own', () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-pack-'));
  try {
    const tarball = npm(['pack', '--silent', '--pack-destination', folder], packageDir).trim();
    fs.writeFileSync(path.join(folder, 'package.json'), '{"private": true}');
    // node-addon-api comes from npm's cache where run-tests' npm ci left it, or from the
    // registry when the cache holds its tarball but not its metadata (npm ci fetches no more
    // than it needs).
    npm(['install', '--prefer-offline', path.join(folder, tarball)], folder);
    const run = spawnSync(process.execPath, ['-e', callEach, JSON.stringify(calls)], {
      cwd: folder,
      encoding: 'utf8',
    });
    assert.equal(run.status, 0, run.stderr);
    // The same results as the addon built in this checkout.
    const dorvane = require('..');
    assert.deepEqual(JSON.parse(run.stdout), calls.map(([name, ...args]) => dorvane[name](...args)));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
