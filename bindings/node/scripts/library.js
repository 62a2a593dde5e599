'use strict';
// Where the addon finds libdorvane's sources, which it compiles in rather than linking an
// installed library. A packed tarball carries a copy in vendor/libdorvane (made by `npm pack`
// through prepack and removed again by postpack); a checkout uses the repository's lib/.
//
// The library's sources.txt names its files and the flags any of them takes of its own. Files
// with the same flags form a set: set 0 takes none, the others are numbered in the list's order.
// gyp gives flags per target, not per file, so binding.gyp builds one target for each set.
//
//   node scripts/library.js dir             the folder, relative to the package (for binding.gyp)
//   node scripts/library.js sources SET     the set's .cpp files, one a line
//   node scripts/library.js flags SET       the set's own flags, one a line
//   node scripts/library.js sets COUNT      fails unless the list has COUNT sets
//   node scripts/library.js vendor          copies the repository's lib/ into vendor/libdorvane
//   node scripts/library.js unvendor        removes that copy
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
  return /\.(?:cpp|hpp|h)$/.test(name) || name === 'sources.txt';
}

// The list's files grouped by their flags: [{ flags, sources }], set 0 first.
function flagSets() {
  const dir = libraryDir();
  const sets = [{ flags: [], sources: [] }];
  const text = fs.readFileSync(path.join(packageDir, dir, 'sources.txt'), 'utf8');
  for (const line of text.split('\n')) {
    if (line.trim() === '' || line.startsWith('#')) continue;
    const [source, ...flags] = line.trim().split(/\s+/);
    let set = sets.find((s) => s.flags.join(' ') === flags.join(' '));
    if (set === undefined) sets.push((set = { flags, sources: [] }));
    set.sources.push(`${dir}/${source}`);
  }
  return sets;
}

function flagSet(number) {
  const set = flagSets()[Number(number)];
  if (set === undefined) throw new Error(`dorvane: the library's sources.txt has no set ${number}`);
  return set;
}

function checkSetCount(count) {
  const sets = flagSets().length;
  if (sets !== Number(count)) {
    throw new Error(
      `dorvane: the library's sources.txt has ${sets} sets of flags but binding.gyp builds ` +
        `${count}: give binding.gyp one target for each`,
    );
  }
}

function vendor() {
  if (!isLibrary(repository)) throw new Error(`dorvane: no library sources in ${repository}`);
  const from = path.join(packageDir, repository);
  const to = path.join(packageDir, vendored);
  fs.rmSync(to, { recursive: true, force: true });
  for (const entry of fs.readdirSync(from, { withFileTypes: true, recursive: true })) {
    if (!entry.isFile() || !isSource(entry.name)) continue;
    const name = path.relative(from, path.join(entry.parentPath ?? entry.path, entry.name));
    fs.mkdirSync(path.dirname(path.join(to, name)), { recursive: true });
    fs.copyFileSync(path.join(from, name), path.join(to, name));
  }
}

const commands = {
  dir: () => console.log(libraryDir()),
  sources: (set) => console.log(flagSet(set).sources.join('\n')),
  flags: (set) => console.log(flagSet(set).flags.join('\n')),
  sets: checkSetCount,
  vendor,
  unvendor: () => fs.rmSync(path.join(packageDir, 'vendor'), { recursive: true, force: true }),
};

const [name, argument] = process.argv.slice(2);
const command = commands[name];
if (command === undefined) {
  console.error('usage: node scripts/library.js dir|sources SET|flags SET|sets COUNT|vendor|unvendor');
  process.exit(2);
}
try {
  command(argument);
} catch (error) {
  console.error(error.message);
  process.exit(1);
}
