'use strict';
// 100,000 calls of each kind leave the resident set where it was: no call keeps its input's
// copy, its scratch memory or its result.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const dorvane = require('..');
const support = require('./support.js');

const calls = 100_000;
const page = fs.readFileSync(path.join(support.examples, 'page.html'));
const sheet = fs.readFileSync(path.join(support.examples, 'style.css')).toString();
// A leak of a few kilobytes a call would come to hundreds of megabytes.
const allowedGrowth = 64 * 2 ** 20;

async function growth(round) {
  await round(calls / 10);  // warms up the heap and the scratch memory
  const before = process.memoryUsage.rss();
  await round(calls);
  return process.memoryUsage.rss() - before;
}

test('synchronous calls do not leak', async () => {
  const grown = await growth((n) => {
    for (let i = 0; i < n; i++) {
      dorvane.minifyHtml(page);
      dorvane.minifyCss(sheet);
    }
  });
  assert.ok(grown < allowedGrowth, `grew by ${grown} bytes`);
});

test('asynchronous calls do not leak', async () => {
  const grown = await growth(async (n) => {
    const inFlight = 500;
    for (let i = 0; i < n; i += inFlight) {
      const batch = [];
      for (let j = 0; j < inFlight; j++) {
        batch.push(j % 2 === 0 ? dorvane.minifyHtmlAsync(page) : dorvane.minifyCssAsync(sheet));
      }
      await Promise.all(batch);
    }
  });
  assert.ok(grown < allowedGrowth, `grew by ${grown} bytes`);
});

test('bad calls do not leak', async () => {
  const withNul = Buffer.from(`${sheet}\0`);
  const grown = await growth(async (n) => {
    for (let i = 0; i < n; i++) {
      assert.throws(() => dorvane.minifyCss(withNul), RangeError);
    }
    await Promise.allSettled(Array.from({ length: 1000 }, () => dorvane.minifyCssAsync(withNul)));
  });
  assert.ok(grown < allowedGrowth, `grew by ${grown} bytes`);
});
