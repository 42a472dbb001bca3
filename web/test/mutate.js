// Stryker on the page's JavaScript, against the fast tests only (node, no
// browser; stryker.config.json names them):
//   node mutate.js                      every line of queue.js and page.js
//   node mutate.js --base main          only the lines a change touches against
//                                       main (the working tree included)
//   node mutate.js queue.js             one file (queue.js, page.js)
//   node mutate.js --incremental        again, testing only mutants and tests
//                                       changed since the last run
// Any other option goes to `stryker run` as it is (--concurrency 2, ...).
// Stryker runs in web/ (it mutates a copy of it, never the files
// themselves). Prints the survivors at the end; exit status 0 when none
// survived, 1 with survivors, 2 for bad usage or a run that failed.
"use strict";
const { execFileSync, spawnSync } = require("child_process");
const fs = require("fs");
const path = require("path");

const WEB = path.join(__dirname, "..");
const FILES = ["queue.js", "page.js"];
const REPORT = path.join(__dirname, ".stryker", "report.json");

const USAGE = "usage: node mutate.js [--base REF] [--incremental] [queue.js|page.js ...] [stryker options]";
function usage(message) {
  console.error(`mutate.js: ${message}`);
  console.error(USAGE);
  process.exit(2);
}

// The lines `git diff -U0 base` adds or changes in each file, as Stryker's
// ranges ("queue.js:30-34"); lines only removed leave nothing to mutate.
function touched(base, files) {
  let diff;
  try {
    diff = execFileSync("git", ["diff", "-U0", "--no-color", "--no-ext-diff", base, "--", ...files],
                        { cwd: WEB, encoding: "utf8", stdio: ["ignore", "pipe", "pipe"] });
  } catch (error) {
    usage(`git diff ${base}: ${String(error.stderr || error.message).trim()}`);
  }
  const ranges = [];
  let file = null;
  for (const row of diff.split("\n")) {
    const name = /^\+\+\+ (?:b\/)?(.*)$/.exec(row);
    if (name) {
      file = name[1] === "/dev/null" ? null : path.relative(WEB, path.join(gitTop(), name[1]));
      continue;
    }
    const hunk = /^@@ -\S+ \+(\d+)(?:,(\d+))? @@/.exec(row);
    if (hunk && file) {
      const start = Number(hunk[1]), count = hunk[2] === undefined ? 1 : Number(hunk[2]);
      if (count > 0) ranges.push(`${file}:${start}-${start + count - 1}`);
    }
  }
  return ranges;
}
let top = null;
function gitTop() {
  if (top === null) top = execFileSync("git", ["rev-parse", "--show-toplevel"], { cwd: WEB, encoding: "utf8" }).trim();
  return top;
}

const args = process.argv.slice(2);
let base = null;
const files = [], passed = [];
for (let i = 0; i < args.length; i++) {
  const arg = args[i];
  if (arg === "--base") {
    if (i + 1 >= args.length) usage("--base needs a git revision");
    base = args[++i];
  } else if (arg.startsWith("--base=")) {
    base = arg.slice("--base=".length);
  } else if (!arg.startsWith("-") && FILES.includes(path.basename(arg)) && !passed.length) {
    files.push(path.basename(arg));
  } else if (arg === "-h" || arg === "--help") {
    console.log(USAGE);
    process.exit(0);
  } else {
    passed.push(arg);
  }
}
const chosen = files.length ? files : FILES;
let mutate = chosen;
if (base !== null) {
  mutate = touched(base, chosen);
  if (!mutate.length) {
    console.log(`no lines of ${chosen.join(", ")} to mutate in the change against ${base}`);
    process.exit(0);
  }
}

fs.rmSync(REPORT, { force: true });
const stryker = path.join(__dirname, "node_modules", ".bin", "stryker");
if (!fs.existsSync(stryker)) usage("Stryker is not installed: npm ci --prefix web/test");
const done = spawnSync(stryker, ["run", path.join("test", "stryker.config.json"), "--mutate", mutate.join(","), ...passed],
                       { cwd: WEB, stdio: "inherit" });
if (done.error) usage(`stryker: ${done.error.message}`);
if (done.status !== 0 || !fs.existsSync(REPORT)) {
  console.error(`mutate.js: stryker ended with status ${done.status}${done.signal ? ` (${done.signal})` : ""}`);
  process.exit(2);
}

// The survivors, one a line, and the count of each end.
const report = JSON.parse(fs.readFileSync(REPORT, "utf8"));
const counts = {};
const survivors = [];
for (const [file, { source, mutants }] of Object.entries(report.files)) {
  const lines = source.split("\n");
  for (const mutant of mutants) {
    counts[mutant.status] = (counts[mutant.status] || 0) + 1;
    if (mutant.status !== "Survived" && mutant.status !== "NoCoverage") continue;
    const { start, end } = mutant.location;
    const line = lines[start.line - 1];
    const before = start.line === end.line ? line.slice(start.column - 1, end.column - 1) : line.slice(start.column - 1) + "…";
    survivors.push(`${file}:${start.line}: ${mutant.mutatorName}: ${before.trim()} -> ${String(mutant.replacement).split("\n")[0]}`);
  }
}
const total = Object.values(counts).reduce((sum, n) => sum + n, 0);
console.log(`\n${total} mutants: ` + Object.entries(counts).map(([status, n]) => `${n} ${status}`).join(", "));
if (survivors.length) {
  console.log(`${survivors.length} survived:`);
  for (const row of survivors) console.log("  " + row);
  process.exit(1);
}
console.log("none survived");
