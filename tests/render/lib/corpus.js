// The lists of pages, stylesheets and known differences, and the copies of the corpus they are
// loaded from: one made by copying (the identity self-check) and one made by dorvane.
'use strict';
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const HERE = path.resolve(__dirname, '..');

function listLines(file) {
  return fs.readFileSync(file, 'utf8').split('\n').map((line) => line.trim())
    .filter((line) => line !== '' && !line.startsWith('#'));
}

// Paths under fixtures/ belong to this folder; every other path is in the corpus cache.
const sourceOf = (corpus, relative) => relative === 'fixtures' || relative.startsWith('fixtures/')
  ? path.join(HERE, relative) : path.join(corpus, relative);

function readPages(corpus, file = path.join(HERE, 'pages')) {
  return listLines(file).map((line, index) => {
    const [site, page] = line.split(/\s+/);
    if (!page) throw new Error(`${file}: expected SITE PAGE in "${line}"`);
    return { index, site, page, label: `${site}/${page}`, siteDir: sourceOf(corpus, site) };
  });
}

const readStylesheets = (corpus, file = path.join(HERE, 'stylesheets')) =>
  listLines(file).map((relative) => ({ label: relative, source: sourceOf(corpus, relative) }));

// page label -> cause
function readKnownDifferences(file = path.join(HERE, 'known-differences')) {
  const known = new Map();
  for (const line of listLines(file)) {
    const [label, ...cause] = line.split(/\s+/);
    known.set(label, cause.join(' '));
  }
  return known;
}

function findFiles(dir, extension) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...findFiles(full, extension));
    else if (entry.isFile() && entry.name.toLowerCase().endsWith(extension)) found.push(full);
  }
  return found;
}

// Hard links make the copy cheap; every file that is then rewritten is unlinked first so that
// the corpus itself is never written through a link.
function linkTree(from, to) {
  fs.rmSync(to, { recursive: true, force: true });
  fs.mkdirSync(path.dirname(to), { recursive: true });
  const linked = spawnSync('cp', ['-al', from, to]);
  if (linked.status !== 0) {
    fs.rmSync(to, { recursive: true, force: true });
    fs.cpSync(from, to, { recursive: true });
  }
}

// DORVANE_RENDER_MINIFY_JS=1: dorvane runs with --minify-js, and pages' inline scripts are
// minified too.
const MINIFY_JS = process.env.DORVANE_RENDER_MINIFY_JS === '1';
const minifyOptions = MINIFY_JS ? ['--minify-js'] : [];

function minifyFile(program, from, to) {
  fs.rmSync(to, { force: true });
  fs.mkdirSync(path.dirname(to), { recursive: true });
  const run = spawnSync(program, [...minifyOptions, from, to], { encoding: 'utf8' });
  if (run.error) throw new Error(`cannot run ${program}: ${run.error.message}`);
  return run.status === 0 ? null : `dorvane exited ${run.status}: ${run.stderr.trim()}`;
}

function copyFile(from, to) {
  fs.rmSync(to, { force: true });
  fs.copyFileSync(from, to);
  return null;
}

// Lays out WORK/identity and WORK/minified with the same relative paths as the sources; returns
// per page label the failure of dorvane on the page or one of its site's stylesheets, if any.
function prepareCopies(pages, work, program) {
  const failures = new Map();
  const sites = new Map();
  for (const p of pages) {
    if (!sites.has(p.site)) sites.set(p.site, { dir: p.siteDir, pages: [] });
    sites.get(p.site).pages.push(p);
  }
  for (const [site, { dir, pages: sitePages }] of sites) {
    if (!fs.existsSync(dir)) throw new Error(`${dir} is missing: run tests/corpus/fetch`);
    const sheets = findFiles(dir, '.css').map((file) => path.relative(dir, file));
    for (const [mode, transform] of [['identity', copyFile], ['minified', (a, b) => minifyFile(program, a, b)]]) {
      const copy = path.join(work, mode, site);
      linkTree(dir, copy);
      const sheetFailures = sheets.map((s) => transform(path.join(dir, s), path.join(copy, s))).filter(Boolean);
      for (const p of sitePages) {
        const failure = transform(path.join(dir, p.page), path.join(copy, p.page)) || sheetFailures[0];
        if (failure) failures.set(p.label, failure);
      }
    }
  }
  return failures;
}

module.exports = { MINIFY_JS, HERE, readPages, readStylesheets, readKnownDifferences, prepareCopies, minifyFile };
