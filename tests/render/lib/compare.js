// The first difference between two captures of a page, or null when they are the same.
'use strict';
const { PNG } = require('pngjs');
const { STYLES } = require('./capture');
const { VIEWPORT } = require('./browser');

// A difference of at most this many pixels and nothing else is worth a second, quieter rendering.
const FEW_PIXELS = 400;

const excerpt = (text, at) => JSON.stringify(text.slice(Math.max(0, at - 40), at + 40));

function textDifference(what, a, b) {
  if (a === b) return null;
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) at++;
  return { what, detail: `at ${at}: ${excerpt(a, at)} vs ${excerpt(b, at)}` };
}

function listDifference(what, a, b) {
  if (a.length !== b.length) return { what, detail: `${a.length} vs ${b.length} elements` };
  for (let i = 0; i < a.length; i++) {
    const found = textDifference(`${what} ${i + 1}`, a[i], b[i]);
    if (found) return found;
  }
  return null;
}

function styleDifference(a, b) {
  const as = a.split('; '), bs = b.split('; ');
  for (let i = 0; i < STYLES.length; i++) if (as[i] !== bs[i]) return `${as[i]} vs ${bs[i]}`;
  return `${a} vs ${b}`;
}

// Elements are compared in document order: tag and attributes first, so that a change in the tree
// is reported where it happens rather than as the style of whatever element follows it.
function treeDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; i++) {
    if (a[i][0] !== b[i][0]) return { what: 'element', detail: `#${i + 1}: ${a[i][0].slice(0, 120)} vs ${b[i][0].slice(0, 120)}` };
  }
  if (a.length === b.length) return null;
  const extra = a.length > b.length ? a[n] : b[n];
  return { what: 'element count', detail: `${a.length} vs ${b.length}, first unmatched ${extra[0].slice(0, 120)}` };
}

// Styles and boxes of the same trees, element by element.
function layoutDifference(what, column, a, b) {
  if (treeDifference(a, b)) return null; // elements would be matched with others
  for (let i = 0; i < a.length; i++) {
    if (a[i][column] === b[i][column]) continue;
    const shown = column === 1 ? styleDifference(a[i][1], b[i][1]) : `${a[i][2]} vs ${b[i][2]}`;
    return { what, detail: `${a[i][0].slice(0, 80)} #${i + 1}: ${shown}` };
  }
  return null;
}

// Counts the differing pixels of two viewport shots taken with the page scrolled to `top`.
function shotDifference(a, b, top, tally) {
  if (a.equals(b)) return;
  const A = PNG.sync.read(a), B = PNG.sync.read(b);
  for (let y = 0; y < A.height; y++) {
    for (let x = 0; x < A.width; x++) {
      const i = (y * A.width + x) * 4;
      if (A.data.readUInt32LE(i) === B.data.readUInt32LE(i)) continue;
      tally.count++;
      if (!tally.first) tally.first = [x, top + y];
      tally.last = [x, top + y];
    }
  }
}

function pixelDifference(a, b) {
  if (a.length !== b.length) return { what: 'screenshots', detail: `${a.length} vs ${b.length} viewports tall` };
  const tally = { count: 0, first: null, last: null };
  a.forEach((shot, k) => shotDifference(shot, b[k], k * VIEWPORT.height, tally));
  if (tally.count === 0) return null;
  return { what: 'pixels', pixels: tally.count, detail: `${tally.count} pixels differ, from ${tally.first} to ${tally.last}` };
}

// Scripts are compared by their text, or, for pages minified with --minify-js, by what they do:
// that is the page errors, the tree, the text and the rendering they make, and only data blocks
// and scripts with a src still by their text.
const SCRIPT_CHECKS = {
  text: ['scripts', (a, b) => listDifference('script', a.scripts, b.scripts)],
  behaviour: ['data scripts', (a, b) => listDifference('data script', a.dataScripts, b.dataScripts)],
};

// In order of what says most about a fault: the tree, the verbatim contents, the text, the layout.
const checksFor = (scripts) => [
  ['tree', (a, b) => treeDifference(a.elements, b.elements)],
  SCRIPT_CHECKS[scripts],
  ['pre', (a, b) => listDifference('pre', a.pres, b.pres)],
  ['textareas', (a, b) => listDifference('textarea', a.textareas, b.textareas)],
  ['innerText', (a, b) => textDifference('innerText', a.text, b.text)],
  ['styles', (a, b) => layoutDifference('style', 1, a.elements, b.elements)],
  ['boxes', (a, b) => layoutDifference('box', 2, a.elements, b.elements)],
  ['page errors', (a, b) => listDifference('page error', a.errors, b.errors)],
  ['pixels', (a, b) => pixelDifference(a.shots, b.shots)],
];
const CHECKS = { text: checksFor('text'), behaviour: checksFor('behaviour') };

// SCRIPTS says how scripts are compared: 'text' or 'behaviour'.
function difference(a, b, scripts = 'text') {
  for (const [, check] of CHECKS[scripts]) {
    const found = check(a, b);
    if (found) return found;
  }
  return null;
}

// Which of the comparisons find a difference: what a known difference is made of.
const differingParts = (a, b, scripts = 'text') => CHECKS[scripts].filter(([, check]) => check(a, b)).map(([name]) => name);
const onlyFewPixels = (found) => found !== null && found.what === 'pixels' && found.pixels <= FEW_PIXELS;

module.exports = { difference, differingParts, onlyFewPixels };
