'use strict';
// The asynchronous forms under load: hundreds of calls in flight on libuv's pool, each settled
// with its own input's result.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const dorvane = require('..');

// Input I, distinct from every other, in each type; the HTML and CSS ones shrink.
const inputs = {
  html: (i) => `<ul>\n  <li>  item ${i}  </li>\n  <!-- ${i} -->\n</ul>\n`.repeat(1 + (i % 7)),
  css: (i) => `/* rule ${i} */\n.c${i} {\n  color : red ;\n  margin : ${i}px ;\n}\n`.repeat(1 + (i % 5)),
  js: (i) => `const value = ${i};\n`,
};
const asyncOf = { html: dorvane.minifyHtmlAsync, css: dorvane.minifyCssAsync, js: dorvane.minifyJsAsync };

test('hundreds of calls in flight each get their own result', async () => {
  const calls = [];
  for (let i = 0; i < 600; i++) {
    const type = ['html', 'css', 'js'][i % 3];
    const text = inputs[type](i);
    const input = i % 2 === 0 ? text : Buffer.from(text);
    const promise = i % 4 < 2 ? asyncOf[type](input) : dorvane.minifyAsync(input, type);
    calls.push({ promise, expected: dorvane.minify(input, type) });
  }
  const results = await Promise.all(calls.map((call) => call.promise));
  results.forEach((result, i) => assert.deepEqual(result, calls[i].expected, `call ${i}`));
  assert.ok(results.some((result, i) => result.length < inputs.css(i).length));
});

test('an asynchronous call works on the input as it was when called', async () => {
  const input = Buffer.from('a { color : red }');
  const promise = dorvane.minifyCssAsync(input);
  input.fill(0x20);
  assert.equal((await promise).toString(), 'a{color:red}');
});
