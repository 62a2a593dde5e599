'use strict';
// What the tests share: the program to compare with, the example and corpus files, and a way to
// run the program on one file.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const repository = path.resolve(__dirname, '..', '..', '..');
const examples = path.join(repository, 'examples');

// run-tests names both; a test run by hand looks in the usual places and skips what is missing.
const program = process.env.DORVANE_PROGRAM || path.join(repository, 'build', 'dorvane');
const corpus =
  process.env.DORVANE_CORPUS || path.join(os.homedir(), '.cache', 'dorvane-corpus');

function missing(file, variable) {
  if (fs.existsSync(file)) return false;
  if (process.env[variable]) throw new Error(`${variable} names ${file}, which does not exist`);
  return `no ${file} (set ${variable})`;
}

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-node-'));
process.on('exit', () => fs.rmSync(scratch, { recursive: true, force: true }));

/**
 * The program's result for SOURCE: { status, output } with output a Buffer when it succeeded.
 */
function runProgram(source) {
  const destination = path.join(scratch, 'result');
  const run = spawnSync(program, [source, destination], { encoding: 'latin1' });
  if (run.error) throw run.error;
  const output = run.status === 0 ? fs.readFileSync(destination) : null;
  return { status: run.status, output };
}

function filesUnder(dir, pattern) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true, recursive: true })) {
    if (entry.isFile() && pattern.test(entry.name)) found.push(path.join(entry.path, entry.name));
  }
  return found.sort();
}

/**
 * The folders of the packages tests/corpus/packages pins, as tests/corpus/fetch lays them out:
 * npm/NAME for each npm package (a scope's slash a dash), and root/ for the Debian ones. The
 * cache may hold other packages too.
 */
function pinnedTrees() {
  const trees = [];
  const list = fs.readFileSync(path.join(repository, 'tests', 'corpus', 'packages'), 'utf8');
  for (const line of list.split('\n')) {
    const [kind, name] = line.trim().split(/\s+/);
    if (kind === 'npm') trees.push(path.join(corpus, 'npm', name.replace(/^@/, '').replaceAll('/', '-')));
    if (kind === 'deb' && !trees.includes(path.join(corpus, 'root'))) trees.push(path.join(corpus, 'root'));
  }
  return trees;
}

/**
 * Every COUNTth page, stylesheet and script of the pinned corpus in a fixed order, so each run
 * checks the same spread of packages in a few seconds; DORVANE_CORPUS_FILES=all checks them all.
 */
function corpusSample(count) {
  const all = pinnedTrees().flatMap((tree) => filesUnder(tree, /\.(html|css|js)$/i));
  const wanted = process.env.DORVANE_CORPUS_FILES === 'all' ? all.length : count;
  const stride = Math.max(1, Math.floor(all.length / wanted));
  return all.filter((_, i) => i % stride === 0);
}

function typeOf(file) {
  return path.extname(file).slice(1).toLowerCase();
}

module.exports = {
  examples,
  program,
  corpus,
  missing,
  scratch,
  runProgram,
  filesUnder,
  corpusSample,
  typeOf,
};
