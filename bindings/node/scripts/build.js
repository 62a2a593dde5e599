'use strict';
// Builds the addon with node-gyp against the headers of the Node running this script (the
// install script), so nothing is downloaded: node-gyp would otherwise fetch a header tarball.
// npm_config_nodedir, when set, names another Node tree with include/node in it.
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const nodeDir = process.env.npm_config_nodedir || path.resolve(process.execPath, '..', '..');
const header = path.join(nodeDir, 'include', 'node', 'node_api.h');
if (!fs.existsSync(header)) {
  console.error(
    `dorvane: no Node headers at ${header}. Install the headers of this Node ` +
      '(Debian: libnode-dev) or set npm_config_nodedir to a folder holding include/node.',
  );
  process.exit(1);
}

// npm names its own node-gyp in npm_config_node_gyp; outside npm, node-gyp must be on PATH.
const gyp = process.env.npm_config_node_gyp;
const [command, prefix] = gyp ? [process.execPath, [gyp]] : ['node-gyp', []];
const jobs = Math.min(8, os.availableParallelism ? os.availableParallelism() : os.cpus().length);
const args = [...prefix, 'rebuild', `--nodedir=${nodeDir}`, `--jobs=${jobs}`];
const run = spawnSync(command, args, { cwd: path.resolve(__dirname, '..'), stdio: 'inherit' });
if (run.error) {
  console.error(`dorvane: could not run node-gyp: ${run.error.message}`);
  process.exit(1);
}
process.exit(run.status ?? 1);
