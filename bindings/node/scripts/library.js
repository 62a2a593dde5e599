'use strict';
// Where the addon finds libdorvane's sources, which it compiles in rather than linking an
// installed library. A packed tarball carries a copy in vendor/libdorvane (made by `npm pack`
// through prepack and removed again by postpack); a checkout uses the repository's lib/.
//
//   node scripts/library.js dir        the folder, relative to the package (for binding.gyp)
//   node scripts/library.js sources    its .cpp files, one a line
//   node scripts/library.js vendor     copies the repository's lib/ into vendor/libdorvane
//   node scripts/library.js unvendor   removes that copy
const fs = require('node:fs');
const path = require('node:path');

const packageDir = path.resolve(__dirname, '..');
const vendored = 'vendor/libdorvane';
const repository = '../../lib';

function isLibrary(dir) {
  return fs.existsSync(path.join(packageDir, dir, 'minify.h'));
}

function libraryDir() {
  for (const dir of [vendored, repository]) {
    if (isLibrary(dir)) return dir;
  }
  throw new Error(`dorvane: the library's sources are in neither ${vendored} nor ${repository}`);
}

function isSource(name) {
  return /\.(?:cpp|hpp|h)$/.test(name);
}

function vendor() {
  if (!isLibrary(repository)) throw new Error(`dorvane: no library sources in ${repository}`);
  const from = path.join(packageDir, repository);
  const to = path.join(packageDir, vendored);
  fs.rmSync(to, { recursive: true, force: true });
  fs.mkdirSync(to, { recursive: true });
  for (const name of fs.readdirSync(from).filter(isSource)) {
    fs.copyFileSync(path.join(from, name), path.join(to, name));
  }
}

const commands = {
  dir: () => console.log(libraryDir()),
  sources: () => {
    const dir = libraryDir();
    const names = fs.readdirSync(path.join(packageDir, dir)).filter((n) => n.endsWith('.cpp'));
    for (const name of names.sort()) console.log(`${dir}/${name}`);
  },
  vendor,
  unvendor: () => fs.rmSync(path.join(packageDir, 'vendor'), { recursive: true, force: true }),
};

const command = commands[process.argv[2]];
if (command === undefined) {
  console.error('usage: node scripts/library.js dir|sources|vendor|unvendor');
  process.exit(2);
}
command();
