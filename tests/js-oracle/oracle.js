// The syntax-tree check of the script token pass. Every file that acorn parses, as a classic
// script or as a module, is run through the pass for that goal, and the output must parse to
// the same tree (positions left out; raw texts, which the pass copies, kept). Stress variants
// of each file go through the same check: a comment put into every gap between two tokens, a
// line break put into every gap where a line break cannot change the program, and the file
// after esbuild's minification.
//
// usage: node oracle.js --batch PROGRAM --corpus CACHE_DIR --packages LIST [--all] [--jobs N]
//                       [--failures DIR]
// PROGRAM is the js_tokens_batch helper; LIST the js-packages file. Without --all, a fixed
// sample of each package is checked.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { Worker, isMainThread, parentPort, workerData } = require("worker_threads");

const VARIANTS = ["original", "comments", "line-breaks", "esbuild"];

function options(argv) {
  const o = { all: false, jobs: Math.min(8, os.cpus().length) };
  for (let i = 2; i < argv.length; i++) {
    const a = argv[i];
    if (a === "--all") o.all = true;
    else if (["--batch", "--corpus", "--packages", "--jobs", "--failures"].includes(a))
      o[a.slice(2)] = argv[++i];
    else throw new Error(`unknown argument ${a}`);
  }
  for (const needed of ["batch", "corpus", "packages"])
    if (!o[needed]) throw new Error(`--${needed} is required`);
  o.jobs = Number(o.jobs);
  return o;
}

// --- The corpus ------------------------------------------------------------------------------

function packageDirs(listFile, corpus) {
  return fs.readFileSync(listFile, "utf8").split("\n")
    .map((line) => line.trim().split(/\s+/))
    .filter((f) => f[0] === "npm")
    .map(([, name]) => ({ name, dir: path.join(corpus, "npm", name.replace(/^@/, "").replace("/", "-")) }));
}

function scriptsUnder(dir) {
  const found = [];
  const walk = (d) => {
    for (const entry of fs.readdirSync(d, { withFileTypes: true }).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const p = path.join(d, entry.name);
      if (entry.isDirectory()) walk(p);
      else if (entry.isFile() && /\.(m|c)?js$/.test(entry.name)) found.push(p);
    }
  };
  walk(dir);
  return found;
}

// The fixed sample: files spread evenly over each package's sorted list, up to a byte budget.
function sample(files, budget, most) {
  const step = Math.max(1, Math.floor(files.length / most));
  const picked = [];
  let bytes = 0;
  for (let i = 0; i < files.length && picked.length < most; i += step) {
    const size = fs.statSync(files[i]).size;
    if (bytes + size > budget && picked.length > 0) continue;
    picked.push(files[i]);
    bytes += size;
  }
  return picked;
}

// --- Main thread -----------------------------------------------------------------------------

async function main() {
  const o = options(process.argv);
  o.batch = path.resolve(o.batch);
  const packages = packageDirs(o.packages, o.corpus);
  const work = [];
  for (const pkg of packages) {
    if (!fs.existsSync(pkg.dir)) throw new Error(`${pkg.dir} is missing: run tests/corpus/fetch --list js-packages`);
    const files = scriptsUnder(pkg.dir);
    for (const file of o.all ? files : sample(files, 1_500_000, 60)) work.push({ pkg: pkg.name, file });
  }
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "js-oracle-"));
  const shares = Array.from({ length: o.jobs }, () => []);
  work.forEach((w, i) => shares[i % o.jobs].push(w));
  const started = Date.now();
  const settled = await Promise.allSettled(shares.map((files, id) => new Promise((resolve, reject) => {
    const worker = new Worker(__filename, { workerData: { files, id, tmp, batch: o.batch, failures: o.failures } });
    worker.on("message", resolve);
    worker.on("error", reject);
  })));
  const broken = settled.find((s) => s.status === "rejected");
  if (broken) throw broken.reason;  // the work folder stays, for a look at the jobs
  fs.rmSync(tmp, { recursive: true, force: true });
  return report(packages, settled.map((s) => s.value).flat(), (Date.now() - started) / 1000);
}

function report(packages, results, seconds) {
  const byPackage = new Map(packages.map((p) => [p.name, { files: 0, bytes: 0, out: 0, unparsed: 0, checks: 0, failed: 0 }]));
  const variants = Object.fromEntries(VARIANTS.map((v) => [v, { checks: 0, failed: 0 }]));
  const failures = [];
  for (const r of results) {
    const p = byPackage.get(r.pkg);
    p.files++;
    if (r.goals.length === 0) p.unparsed++;
    for (const c of r.checks) {
      p.checks++;
      variants[c.variant].checks++;
      if (c.variant === "original" && c.goal === r.goals[0]) { p.bytes += c.inBytes; p.out += c.outBytes; }
      if (c.error) { p.failed++; variants[c.variant].failed++; failures.push(`${r.file} [${c.goal}, ${c.variant}]: ${c.error}`); }
    }
  }
  console.log("package                    files  unparsed   checks  failed   kept");
  let files = 0, passed = 0, bytes = 0, out = 0;
  for (const [name, p] of byPackage) {
    files += p.files;
    bytes += p.bytes;
    out += p.out;
    const kept = p.bytes ? `${((100 * p.out) / p.bytes).toFixed(1)}%` : "-";
    console.log(`${name.padEnd(26)} ${String(p.files).padStart(5)} ${String(p.unparsed).padStart(9)} ${String(p.checks).padStart(8)} ${String(p.failed).padStart(7)} ${kept.padStart(6)}`);
  }
  for (const r of results) if (r.goals.length > 0 && r.checks.every((c) => !c.error)) passed++;
  for (const [v, c] of Object.entries(variants)) console.log(`variant ${v.padEnd(12)} ${c.checks} checks, ${c.failed} failed`);
  console.log(`js-oracle: ${passed} of ${files} files passed every check (${files - passed - results.filter((r) => r.goals.length === 0).length} failed, ` +
    `${results.filter((r) => r.goals.length === 0).length} parse in neither goal); ${(bytes / 1e6).toFixed(1)} MB kept ${(100 * out / bytes).toFixed(1)}%; ${seconds.toFixed(0)} s`);
  for (const f of failures.slice(0, 40)) console.log(`FAIL ${f}`);
  return failures.length === 0 ? 0 : 1;
}

// --- Workers ---------------------------------------------------------------------------------

function tree(text, goal) {
  const acorn = require("acorn");
  let ast;
  try {
    ast = acorn.parse(text, { ecmaVersion: "latest", sourceType: goal, allowHashBang: true });
  } catch {
    return null;
  }
  return JSON.stringify(ast, (key, value) => {
    if (key === "start" || key === "end") return undefined;
    return typeof value === "bigint" ? `${value}n` : value;
  });
}

// Gaps inside a template literal are its text, not gaps between tokens.
function templateGap(before, after) {
  const tt = require("acorn").tokTypes;
  return [tt.template, tt.backQuote, tt.invalidTemplate].some((t) => before.type === t || after.type === t);
}

// A line break after return, throw, break, continue, yield, async or let, or before "=>",
// "++" or "--", changes what the program means; anywhere else between two tokens it cannot.
function lineBreakMatters(before, after) {
  const tt = require("acorn").tokTypes;
  if ([tt._return, tt._throw, tt._break, tt._continue].includes(before.type)) return true;
  if (before.type === tt.name && ["yield", "async", "let", "await", "get", "set", "static"].includes(before.value)) return true;
  return after.type === tt.arrow || after.type === tt.incDec;
}

function withGaps(text, goal, separator, skip) {
  const acorn = require("acorn");
  const tokens = [...acorn.tokenizer(text, { ecmaVersion: "latest", sourceType: goal, allowHashBang: true })];
  let out = "";
  let last = 0;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    out += text.slice(last, t.start);
    if (i > 0 && !templateGap(tokens[i - 1], t) && !(skip && skip(tokens[i - 1], t))) out += separator;
    out += text.slice(t.start, t.end);
    last = t.end;
  }
  return out + text.slice(last);
}

function variantText(variant, text, goal) {
  try {
    if (variant === "original") return text;
    if (variant === "comments") return withGaps(text, goal, " /**/ ");
    if (variant === "line-breaks") return withGaps(text, goal, "\n", lineBreakMatters);
    const esbuild = require("esbuild");
    return esbuild.transformSync(text, { minify: true, format: goal === "module" ? "esm" : undefined, logLevel: "silent" }).code;
  } catch {
    return null;
  }
}

function goalsOf(file, text) {
  if (file.endsWith(".mjs")) return ["module"];
  if (file.endsWith(".cjs")) return ["script"];
  return ["script", "module"];
}

function checkShare({ files, id, tmp, batch, failures }) {
  const { spawnSync } = require("child_process");
  const jobs = [];
  const results = [];
  for (const { pkg, file } of files) {
    const bytes = fs.readFileSync(file);
    const result = { pkg, file, goals: [], checks: [] };
    results.push(result);
    if (bytes.includes(0)) continue;  // the pass, like every C caller, stops at a NUL
    const text = bytes.toString("utf8");
    for (const goal of goalsOf(file, text)) {
      const originalTree = tree(text, goal);
      if (originalTree === null) continue;
      result.goals.push(goal);
      for (const variant of VARIANTS) {
        const input = variant === "original" ? text : variantText(variant, text, goal);
        const inputTree = variant === "original" ? originalTree : input === null ? null : tree(input, goal);
        if (inputTree === null) continue;  // the variant itself does not parse
        const n = jobs.length;
        const inPath = path.join(tmp, `${id}-${n}.in`), outPath = path.join(tmp, `${id}-${n}.out`);
        fs.writeFileSync(inPath, input);
        const check = { goal, variant, inBytes: Buffer.byteLength(input), outBytes: 0 };
        result.checks.push(check);
        jobs.push({ check, goal, inPath, outPath, inputTree, file });
      }
    }
  }
  const list = path.join(tmp, `${id}.jobs`);
  fs.writeFileSync(list, jobs.map((j) => `${j.goal} ${j.inPath} ${j.outPath}\n`).join(""));
  const run = spawnSync(batch, [list], { stdio: ["ignore", "inherit", "inherit"] });
  if (run.status !== 0) throw new Error(`${batch} ${list} ended with ${run.status ?? run.signal ?? run.error}`);
  for (const j of jobs) {
    const output = fs.readFileSync(j.outPath);
    j.check.outBytes = output.length;
    if (output.length > j.check.inBytes) j.check.error = "output longer than input";
    else {
      const outputTree = tree(output.toString("utf8"), j.goal);
      if (outputTree === null) j.check.error = "output does not parse";
      else if (outputTree !== j.inputTree) j.check.error = "syntax trees differ";
    }
    if (j.check.error && failures) keepFailure(failures, j);
    fs.rmSync(j.inPath);
    fs.rmSync(j.outPath);
  }
  return results;
}

function keepFailure(dir, job) {
  fs.mkdirSync(dir, { recursive: true });
  const base = path.join(dir, `${path.basename(job.file)}.${job.goal}.${job.check.variant}`);
  fs.copyFileSync(job.inPath, `${base}.in.js`);
  fs.copyFileSync(job.outPath, `${base}.out.js`);
}

if (isMainThread) {
  main().then((status) => process.exit(status), (error) => { console.error(error); process.exit(2); });
} else {
  parentPort.postMessage(checkShare(workerData));
}
