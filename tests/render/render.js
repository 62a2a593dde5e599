// Renders every page of the corpus in headless Chromium beside its dorvane-minified copies, one
// minified as it is and one with --minify-js, and compares them; compares every stylesheet with
// its minified form in the CSS object model.
//
//   node render.js [--only TEXT] [--jobs N] PROGRAM CORPUS_DIR
//
// First the identity self-check: each original is rendered twice and each copy made by copying
// twice; every stable page must come out SAME both times, or nothing after it means anything.
// Then each stylesheet, and each page against both its minified copies, the original rendered
// once for both. Exits 1 on a self-check failure or an unexpected DIFF.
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

const { VARIANTS } = corpus;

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

  // COPY is 'original', 'identity' or the name of a variant.
  render(copy, p) {
    return capture(this.browser, copy === 'original' ? p.siteDir : path.join(this.work, copy, p.site), p.page);
  }

  // The first rendering of each original is kept until the minified pages are compared with it;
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

  // Variant name -> the first difference of its copy from the original, or null.
  async compare(p, variants) {
    const original = this.original(p);
    const found = new Map();
    for (const v of variants) {
      const minified = await this.render(v.name, p);
      const first = difference(original, minified, v.scripts);
      if (first) first.parts = differingParts(original, minified, v.scripts);
      found.set(v.name, first);
    }
    return found;
  }

  // A quieter second look at a page whose only difference in some variants was a few pixels.
  async recheck(p, variants) {
    const original = await this.render('original', p);
    const unstable = difference(original, await this.render('original', p));
    this.keep(p, original);
    return { unstable, found: unstable ? new Map() : await this.compare(p, variants) };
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

// The variants of page P that are rendered: not those dorvane failed on, nor those identical to
// the first variant.
const renderedVariants = (p, notes) => VARIANTS.filter((v) => !notes.get(v.name).has(p.label));

// Label -> variant name -> the first difference of that copy of the page, or null.
async function comparePages(check, pages, notes, unstable, jobs) {
  const compared = pages.filter((p) => !unstable.has(p.label));
  const results = await inParallelWithProgress('comparison', compared, jobs, (p) => check.compare(p, renderedVariants(p, notes)));
  const found = new Map(compared.map((p, i) => [p.label, results[i]]));
  for (const p of compared) {
    const fewPixels = renderedVariants(p, notes).filter((v) => onlyFewPixels(found.get(p.label).get(v.name)));
    if (fewPixels.length === 0) continue;
    const again = await check.recheck(p, fewPixels);
    if (again.unstable) unstable.add(p.label);
    for (const [name, result] of again.found) found.get(p.label).set(name, result);
  }
  return found;
}

// What variant V of page P came to: dorvane's failure, the difference found, or null. An
// identical copy is the first variant's page, and comes to what that one did.
function outcome(p, v, notes, found) {
  const note = notes.get(v.name).get(p.label);
  if (note && note.failure) return { what: 'minify', detail: note.failure };
  if (note && note.identical) return outcome(p, VARIANTS[0], notes, found);
  return found.get(p.label).get(v.name);
}

// Prints a line per page of variant V and tallies them.
function reportVariant(v, pages, notes, found, unstable, known) {
  const tally = { passed: 0, failed: 0, known: 0, unstable: 0, identical: 0 };
  for (const p of pages) {
    const name = p.label + v.tag, cause = known.get(name);
    const identical = notes.get(v.name).get(p.label)?.identical === true;
    const note = identical ? ` [same bytes as without${v.tag}]` : '';
    if (identical) tally.identical++;
    if (unstable.has(p.label)) {
      tally.unstable++;
      console.log(`UNSTABLE ${name}`);
      continue;
    }
    const result = outcome(p, v, notes, found);
    if (result && cause) {
      tally.known++;
      console.log(`DIFF (known: ${cause}) ${name}: ${describe(result)}${note}`);
    } else if (result) {
      tally.failed++;
      console.log(`DIFF ${name}: ${describe(result)}${note}`);
    } else if (cause) {
      tally.failed++; // the list must say what really differs
      console.log(`SAME ${name}, but listed in known-differences: remove it there${note}`);
    } else {
      tally.passed++;
      console.log(`SAME ${name}${note}`);
    }
  }
  return tally;
}

// Compares every page in every variant; returns the tally of each variant in VARIANTS' order.
async function runPages(check, pages, notes, unstable, known, jobs) {
  const found = await comparePages(check, pages, notes, unstable, jobs);
  return VARIANTS.map((v) => reportVariant(v, pages, notes, found, unstable, known));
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
  const notes = corpus.prepareCopies(pages, work, options.program);
  console.log(`copies of ${pages.length} pages prepared in ${seconds(started)}`);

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
    const pageTallies = await runPages(check, pages, notes, self.unstable, known, options.jobs);
    VARIANTS.forEach((v, i) => {
      const t = pageTallies[i];
      console.log(`pages${v.tag}: ${t.passed} SAME, ${t.failed} failed, ${t.known} known differences, ` +
        `${t.unstable} unstable` + (i > 0 ? `; ${t.identical} of them the same bytes as without${v.tag}` : ''));
    });
    console.log(`pages compared in ${seconds(since)}; ${seconds(started)} in all`);
    const sum = (key) => sheetTally[key] + pageTallies.reduce((total, t) => total + t[key], 0);
    console.log(`${sum('passed')} passed, ${sum('failed')} failed`);
    return sum('failed') > 0 ? 1 : 0;
  } finally {
    await browser.close();
    if (!process.env.DORVANE_RENDER_WORK) fs.rmSync(work, { recursive: true, force: true });
  }
}

main().then((status) => { process.exitCode = status; }, (error) => {
  console.error(`render: ${error.message}`);
  process.exitCode = 2;
});
