// Renders every page of the corpus in headless Chromium beside its dorvane-minified copy and
// compares them; compares every stylesheet with its minified form in the CSS object model.
//
//   node render.js [--only TEXT] [--jobs N] PROGRAM CORPUS_DIR
//
// First the identity self-check: each original is rendered twice and each copy made by copying
// twice; every stable page must come out SAME both times, or nothing after it means anything.
// Then each minified page and stylesheet. Exits 1 on a self-check failure or an unexpected DIFF.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const { launch, openPage } = require('./lib/browser');
const { capture } = require('./lib/capture');
const { difference, differingParts, onlyFewPixels } = require('./lib/compare');
const { compareStylesheets } = require('./lib/stylesheets');
const corpus = require('./lib/corpus');

function parseArguments(argv) {
  const options = { only: '', jobs: Number(process.env.DORVANE_RENDER_JOBS || 3), rest: [] };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--only') options.only = argv[++i] || '';
    else if (argv[i] === '--jobs') options.jobs = Number(argv[++i]);
    else options.rest.push(argv[i]);
  }
  if (options.rest.length !== 2 || !(options.jobs >= 1)) {
    throw new Error('usage: node render.js [--only TEXT] [--jobs N] PROGRAM CORPUS_DIR');
  }
  [options.program, options.corpus] = options.rest.map((p) => path.resolve(p));
  return options;
}

// Runs `task` on every item with at most `jobs` at a time; results keep the items' order.
async function inParallel(items, jobs, task) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await task(items[i], i);
    }
  };
  await Promise.all(Array.from({ length: Math.min(jobs, items.length) }, worker));
  return results;
}

const describe = (found) => `${found.what}: ${found.detail}` + (found.parts ? ` [differs in: ${found.parts.join(', ')}]` : '');
const seconds = (since) => `${((Date.now() - since) / 1000).toFixed(1)} s`;

// inParallel over pages, printing every few seconds how many are done: a phase takes minutes,
// and a silent one cannot be told from a hung one.
const PROGRESS_EVERY_MS = 5000;

async function inParallelWithProgress(phase, pages, jobs, task) {
  const started = Date.now();
  let done = 0;
  const report = () => console.log(`${phase}: ${done}/${pages.length} pages done (${seconds(started)})`);
  const timer = setInterval(report, PROGRESS_EVERY_MS);
  try {
    return await inParallel(pages, jobs, async (p) => {
      const result = await task(p);
      done++;
      return result;
    });
  } finally {
    clearInterval(timer);
  }
}

class PageCheck {
  constructor(browser, work) {
    this.browser = browser;
    this.work = work;
    this.originals = new Map(); // label -> first rendering of the original, for the real comparison
  }

  render(mode, p) {
    return capture(this.browser, mode === 'original' ? p.siteDir : path.join(this.work, mode, p.site), p.page);
  }

  // The first rendering of each original is kept until the minified page is compared with it;
  // its screenshots wait on disk.
  keep(p, rendering) {
    const dir = path.join(this.work, 'shots', String(p.index));
    fs.mkdirSync(dir, { recursive: true });
    const files = rendering.shots.map((shot, k) => {
      const file = path.join(dir, `${k}.png`);
      fs.writeFileSync(file, shot);
      return file;
    });
    this.originals.set(p.label, { ...rendering, shots: files });
  }

  original(p) {
    const kept = this.originals.get(p.label);
    return { ...kept, shots: kept.shots.map((file) => fs.readFileSync(file)) };
  }

  // Two renderings of the original and two of its identity copy.
  async selfCheck(p) {
    const first = await this.render('original', p);
    const firstCopy = difference(first, await this.render('identity', p));
    const second = await this.render('original', p);
    const unstable = difference(first, second);
    const secondCopy = difference(second, await this.render('identity', p));
    this.keep(p, first);
    return { unstable, identity: firstCopy || secondCopy };
  }

  async compare(p) {
    const original = this.original(p), minified = await this.render('minified', p);
    const found = difference(original, minified);
    if (found) found.parts = differingParts(original, minified);
    return found;
  }

  // A quieter second look at a page whose only difference was a few pixels.
  async recheck(p) {
    const original = await this.render('original', p);
    const unstable = difference(original, await this.render('original', p));
    this.keep(p, original);
    return { unstable, found: unstable ? null : await this.compare(p) };
  }
}

async function runSelfCheck(check, pages, jobs) {
  const results = await inParallelWithProgress('identity self-check', pages, jobs, (p) => check.selfCheck(p));
  const fewPixels = pages.filter((p, i) => onlyFewPixels(results[i].unstable) || onlyFewPixels(results[i].identity));
  for (const p of fewPixels) {
    const i = pages.indexOf(p);
    results[i] = await check.selfCheck(p);
  }
  let failed = 0;
  const unstable = new Set();
  pages.forEach((p, i) => {
    const { identity } = results[i];
    // The copy has the original's very bytes: a few pixels between them is the renderer's noise.
    const moved = results[i].unstable || (onlyFewPixels(identity) ? identity : null);
    if (moved) {
      unstable.add(p.label);
      console.log(`UNSTABLE ${p.label}: ${describe(moved)}`);
    } else if (identity) {
      failed++;
      console.log(`SELF-CHECK DIFF ${p.label}: ${describe(identity)}`);
    }
  });
  return { failed, unstable };
}

async function runPages(check, pages, unstable, known, dorvaneFailures, jobs) {
  const compared = pages.filter((p) => !unstable.has(p.label) && !dorvaneFailures.has(p.label));
  const found = new Map();
  const results = await inParallelWithProgress('comparison', compared, jobs, (p) => check.compare(p));
  compared.forEach((p, i) => found.set(p.label, results[i]));
  for (const p of compared.filter((q) => onlyFewPixels(found.get(q.label)))) {
    const again = await check.recheck(p);
    if (again.unstable) unstable.add(p.label);
    found.set(p.label, again.found);
  }
  const tally = { passed: 0, failed: 0, known: 0, unstable: 0 };
  for (const p of pages) {
    const cause = known.get(p.label);
    const result = dorvaneFailures.has(p.label) ? { what: 'minify', detail: dorvaneFailures.get(p.label) } : found.get(p.label);
    if (unstable.has(p.label)) {
      tally.unstable++;
      console.log(`UNSTABLE ${p.label}`);
    } else if (result && cause) {
      tally.known++;
      console.log(`DIFF (known: ${cause}) ${p.label}: ${describe(result)}`);
    } else if (result) {
      tally.failed++;
      console.log(`DIFF ${p.label}: ${describe(result)}`);
    } else if (cause) {
      tally.failed++; // the list must say what really differs
      console.log(`SAME ${p.label}, but listed in known-differences: remove it there`);
    } else {
      tally.passed++;
      console.log(`SAME ${p.label}`);
    }
  }
  return tally;
}

async function runStylesheets(browser, sheets, program, work) {
  const { context, page } = await openPage(browser);
  await page.goto(pathToFileURL(path.join(corpus.HERE, 'fixtures', 'blank.html')).href);
  const tally = { passed: 0, failed: 0 };
  for (const sheet of sheets) {
    const minified = path.join(work, 'stylesheets', sheet.label);
    const failure = corpus.minifyFile(program, sheet.source, minified);
    const found = failure ? { what: 'minify', detail: failure }
      : await compareStylesheets(page, fs.readFileSync(sheet.source, 'utf8'), fs.readFileSync(minified, 'utf8'));
    tally[found ? 'failed' : 'passed']++;
    console.log(found ? `DIFF ${sheet.label}: ${describe(found)}` : `SAME ${sheet.label}`);
  }
  await context.close();
  return tally;
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  if (!fs.existsSync(options.program)) throw new Error(`${options.program} not found: build dorvane first`);
  const pick = (items) => items.filter((item) => item.label.includes(options.only));
  const pages = pick(corpus.readPages(options.corpus));
  const sheets = pick(corpus.readStylesheets(options.corpus));
  const known = corpus.readKnownDifferences();
  const work = process.env.DORVANE_RENDER_WORK || fs.mkdtempSync(path.join(os.tmpdir(), 'dorvane-render-'));
  const started = Date.now();
  const dorvaneFailures = corpus.prepareCopies(pages, work, options.program);
  console.log(`copies of ${pages.length} pages prepared in ${seconds(started)}` +
    (corpus.MINIFY_JS ? ', minified with --minify-js' : ''));

  const browser = await launch();
  try {
    const check = new PageCheck(browser, work);
    let since = Date.now();
    const self = await runSelfCheck(check, pages, options.jobs);
    const checked = pages.length - self.unstable.size;
    console.log(`identity self-check: ${checked - self.failed} of ${checked} stable pages SAME twice, ` +
      `${self.unstable.size} unstable (${seconds(since)})`);
    if (self.failed > 0) {
      console.log(`self-check failed on ${self.failed} pages: the comparison itself is not reliable`);
      return 1;
    }
    since = Date.now();
    const sheetTally = await runStylesheets(browser, sheets, options.program, work);
    console.log(`stylesheets: ${sheetTally.passed} SAME, ${sheetTally.failed} DIFF (${seconds(since)})`);
    since = Date.now();
    const pageTally = await runPages(check, pages, self.unstable, known, dorvaneFailures, options.jobs);
    console.log(`pages: ${pageTally.passed} SAME, ${pageTally.failed} failed, ${pageTally.known} known differences, ` +
      `${pageTally.unstable} unstable (${seconds(since)}; ${seconds(started)} in all)`);
    const failed = sheetTally.failed + pageTally.failed;
    console.log(`${sheetTally.passed + pageTally.passed} passed, ${failed} failed`);
    return failed > 0 ? 1 : 0;
  } finally {
    await browser.close();
    if (!process.env.DORVANE_RENDER_WORK) fs.rmSync(work, { recursive: true, force: true });
  }
}

main().then((status) => { process.exitCode = status; }, (error) => {
  console.error(`render: ${error.message}`);
  process.exitCode = 2;
});
