// The lists of pages, stylesheets and known differences, and the copies of the corpus they are
// loaded from: one made by copying (the identity self-check) and one per way of running dorvane.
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

// The minified copies each page is compared in: dorvane as it is, and with --minify-js, whose
// scripts' text changes, so scripts that run as code are compared by what they do. A variant's
// tag follows the page's label wherever the variant is meant, in the output and in
// known-differences.
const VARIANTS = [
  { name: 'minified', options: [], tag: '', scripts: 'text' },
  { name: 'minified-js', options: ['--minify-js'], tag: ' --minify-js', scripts: 'behaviour' },
];

// page label and variant tag -> cause. A line PAGE CAUSE holds for every variant; a line
// PAGE TAG CAUSE (TAG being --minify-js, say) only for that one.
function readKnownDifferences(file = path.join(HERE, 'known-differences')) {
  const known = new Map();
  for (const line of listLines(file)) {
    const [label, ...words] = line.split(/\s+/);
    const only = VARIANTS.find((v) => v.tag !== '' && v.tag.trim() === words[0]);
    const cause = (only ? words.slice(1) : words).join(' ');
    for (const v of only ? [only] : VARIANTS) known.set(label + v.tag, cause);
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

function minifyFile(program, from, to, options = []) {
  fs.rmSync(to, { force: true });
  fs.mkdirSync(path.dirname(to), { recursive: true });
  const run = spawnSync(program, [...options, from, to], { encoding: 'utf8' });
  if (run.error) throw new Error(`cannot run ${program}: ${run.error.message}`);
  return run.status === 0 ? null : `dorvane exited ${run.status}: ${run.stderr.trim()}`;
}

function copyFile(from, to) {
  fs.rmSync(to, { force: true });
  fs.copyFileSync(from, to);
  return null;
}

function groupBySite(pages) {
  const sites = new Map();
  for (const p of pages) {
    if (!sites.has(p.site)) sites.set(p.site, { dir: p.siteDir, pages: [] });
    sites.get(p.site).pages.push(p);
  }
  return sites;
}

// Copies the site in `dir` to `copy`, passing its stylesheets and listed pages through
// `transform`; returns per page label the first failure on the page or a stylesheet, if any.
function copySite(dir, copy, sheets, sitePages, transform) {
  linkTree(dir, copy);
  const sheetFailures = sheets.map((s) => transform(path.join(dir, s), path.join(copy, s))).filter(Boolean);
  const failures = new Map();
  for (const p of sitePages) {
    const failure = transform(path.join(dir, p.page), path.join(copy, p.page)) || sheetFailures[0];
    if (failure) failures.set(p.label, failure);
  }
  return failures;
}

const sameFiles = (a, b, files) => files.every((f) => fs.readFileSync(path.join(a, f)).equals(fs.readFileSync(path.join(b, f))));

// Lays out WORK/identity and WORK/VARIANT for each variant, with the same relative paths as the
// sources. Returns per variant name and page label a note on the page's copy: `failure`, that of
// dorvane on the page or one of its site's stylesheets, or `identical` when the page and its
// stylesheets came out byte for byte as in the first variant, which makes it the same page.
function prepareCopies(pages, work, program) {
  const notes = new Map(VARIANTS.map((v) => [v.name, new Map()]));
  for (const [site, { dir, pages: sitePages }] of groupBySite(pages)) {
    if (!fs.existsSync(dir)) throw new Error(`${dir} is missing: run tests/corpus/fetch`);
    const sheets = findFiles(dir, '.css').map((file) => path.relative(dir, file));
    copySite(dir, path.join(work, 'identity', site), sheets, sitePages, copyFile);
    const first = path.join(work, VARIANTS[0].name, site), firstFailures = notes.get(VARIANTS[0].name);
    for (const v of VARIANTS) {
      const copy = path.join(work, v.name, site), note = notes.get(v.name);
      const failures = copySite(dir, copy, sheets, sitePages, (a, b) => minifyFile(program, a, b, v.options));
      for (const p of sitePages) {
        if (failures.has(p.label)) note.set(p.label, { failure: failures.get(p.label) });
        else if (v !== VARIANTS[0] && !firstFailures.has(p.label) && sameFiles(first, copy, [p.page, ...sheets])) {
          note.set(p.label, { identical: true });
        }
      }
    }
  }
  return notes;
}

module.exports = { VARIANTS, HERE, readPages, readStylesheets, readKnownDifferences, prepareCopies, minifyFile };
