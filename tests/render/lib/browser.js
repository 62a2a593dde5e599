// One headless Chromium and fresh, deterministic contexts to render a page in.
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const VIEWPORT = { width: 1280, height: 900 };
// Timers and Date start paused at this instant; the page is advanced a fixed second after load.
const CLOCK_START = new Date('2026-01-01T12:00:00Z');

function findChromium() {
  const wanted = process.env.DORVANE_CHROMIUM || process.env.CHROMIUM;
  if (wanted) return wanted;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not in this directory
      }
    }
  }
  throw new Error('chromium not found on PATH; set DORVANE_CHROMIUM to its path');
}

// playwright gives every launch a fresh temporary --user-data-dir of its own and removes it on close.
async function launch() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    chromiumSandbox: process.getuid() !== 0, // the sandbox refuses to start as root
    args: [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--num-raster-threads=1',
      '--host-resolver-rules=MAP * ~NOTFOUND', '--disable-partial-raster', '--font-render-hinting=none',
      '--force-color-profile=srgb', '--hide-scrollbars',
    ],
  });
}

// Runs in the page before any of its scripts: seeded randomness and a record of DOM changes.
function determinism() {
  globalThis.__dorvaneFrame = requestAnimationFrame.bind(globalThis); // the real one: the clock fakes it
  let seed = 0x2545f491;
  const next = () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  Math.random = next;
  if (globalThis.crypto) {
    crypto.getRandomValues = (array) => {
      const bytes = new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
      for (let i = 0; i < bytes.length; i++) bytes[i] = Math.floor(next() * 256);
      return array;
    };
    crypto.randomUUID = () => '00000000-0000-4000-8000-' + String(Math.floor(next() * 1e12)).padStart(12, '0');
  }
  globalThis.__dorvaneMutations = 0; // counted, not timed: the page's own clock is paused
  new MutationObserver(() => { globalThis.__dorvaneMutations++; })
    .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
}

const STILL = '*,*::before,*::after{caret-color:transparent!important}';

// A fresh context with only file:// requests allowed; tracks requests to know when the network is quiet.
async function openPage(browser) {
  const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1, reducedMotion: 'reduce' });
  const network = { inFlight: 0, lastEvent: Date.now() };
  await context.route('**/*', (route) => (route.request().url().startsWith('file:') ? route.continue() : route.abort('blockedbyclient')));
  const page = await context.newPage();
  const moved = () => { network.lastEvent = Date.now(); };
  page.on('request', () => { network.inFlight++; moved(); });
  const settled = () => { network.inFlight--; moved(); };
  page.on('requestfinished', settled);
  page.on('requestfailed', settled);
  await page.addInitScript(determinism);
  // installed a little earlier, since pausing needs a time still ahead of the running clock
  await page.clock.install({ time: new Date(CLOCK_START.getTime() - 60000) });
  await page.clock.pauseAt(CLOCK_START);
  return { context, page, network };
}

// Waits until neither the DOM nor the network has changed for `quietMs`, at most `limitMs`.
async function settle(page, network, quietMs = 150, limitMs = 5000) {
  const start = Date.now();
  let mutations = -1, lastChange = start;
  for (;;) {
    const now = await page.evaluate(() => globalThis.__dorvaneMutations);
    if (now !== mutations) [mutations, lastChange] = [now, Date.now()];
    const quiet = Math.min(Date.now() - lastChange, Date.now() - network.lastEvent);
    if (network.inFlight <= 0 && quiet >= quietMs) return true;
    if (Date.now() - start > limitMs) return false;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

// Loads a file:// URL and brings it to a still state: fonts loaded, timers advanced a second,
// DOM and network quiet, every animation at its end (or its start, when it never ends).
async function load(browser, url) {
  const session = await openPage(browser);
  const { page, network } = session;
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error.message).slice(0, 200)));
  await page.goto(url, { waitUntil: 'load', timeout: 60000 });
  await page.addStyleTag({ content: STILL });
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  await page.clock.runFor(1000);
  await settle(page, network);
  await page.evaluate(() => {
    for (const animation of document.getAnimations()) {
      try {
        animation.finish();
      } catch {
        animation.pause(); // an endless animation cannot finish: hold it at its start
        animation.currentTime = 0;
      }
    }
  });
  await settle(page, network);
  return { ...session, errors };
}

module.exports = { launch, load, openPage, VIEWPORT };
