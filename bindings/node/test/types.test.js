'use strict';
// index.d.ts describes the API as it is: typical calls type-check with their results' types,
// and wrong arguments do not.
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { test } = require('node:test');

test('the declarations accept the API\'s uses and refuse its misuses', () => {
  const tsc = require.resolve('typescript/bin/tsc');
  const usage = path.join(__dirname, 'types', 'usage.ts');
  const run = spawnSync(process.execPath, [tsc, '--noEmit', '--strict', '--module', 'nodenext',
    '--moduleResolution', 'nodenext', '--types', 'node', usage], {
    cwd: path.join(__dirname, '..'), // where @types/node is found
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stdout + run.stderr);
});
