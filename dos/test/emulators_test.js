// emulators_test.js -- the DOS build in the two js-dos cores (DOSBox and
// DOSBox-X compiled to WebAssembly, from the npm package "emulators"),
// headless under node:
//   node emulators_test.js FOLDER DOS_CAPTURE_CHECK WORKDIR [CORE SCENARIO]
// FOLDER holds GLORIVAN.EXE, FAULTEST.EXE and MEMFREE.COM. In each core:
// screenshots of a run matched to the host's frames, ESC -> status 0, the
// text screen back and as much memory free as before, too little memory ->
// 1, a CPU exception -> 255; in DOSBox-X, whose keyboard raises INT 23h,
// Ctrl-Break and Ctrl-C end the run cleanly (0) with the text screen back,
// and the machines of the table: EMM386 (the demo through VCPI), EMM386
// without VCPI, a 286 (the message, status 3). With CORE and SCENARIO (as in PLAN below) it
// runs that one; DEBUG=1 shows the emulator's console and keeps the last
// screen of each run. Exits 77 when the package or the build is missing.
"use strict";

const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { execFileSync, spawnSync } = require("child_process");

const [folder, check, work] = process.argv.slice(2);
if (!work) {
  console.error("usage: node emulators_test.js FOLDER DOS_CAPTURE_CHECK WORKDIR");
  process.exit(2);
}
const FILES = ["GLORIVAN.EXE", "FAULTEST.EXE", "MEMFREE.COM", "DOSTIME.COM"];
for (const name of FILES) {
  if (!fs.existsSync(path.join(folder, name))) {
    console.log(`skipped: no ${name} in ${folder} (configure the DOS build first)`);
    process.exit(77);
  }
}
let main;
try {
  main = require.resolve("emulators");
} catch {
  console.log("skipped: the npm package emulators is not installed (npm ci --prefix dos/test)");
  process.exit(77);
}

// The package draws screenshots into an ImageData, which node lacks.
globalThis.ImageData = class ImageData {
  constructor(data, width, height) {
    Object.assign(this, { data, width, height });
  }
};
require(main);
const emulators = globalThis.emulators;
emulators.pathPrefix = path.dirname(main) + "/";

const KEY = { esc: 256, ctrl: 341, pause: 284, c: 67 };
const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function fail(what) {
  throw new Error(what);
}

// A PNG of an RGBA screenshot, with node's zlib.
function png(width, height, rgba) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(4);
    head.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body) >>> 0);
    return Buffer.concat([head, body, crc]);
  };
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++)
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(rows, y * (width * 4 + 1) + 1);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a channel
  header[9] = 6;  // RGBA
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)), chunk("IEND", Buffer.alloc(0))]);
}

// DOSBox's configuration: the program runs from AUTOEXEC, which leaves its
// exit status in RC.TXT (a redirection inside a false IF still truncates its
// file: one ECHO).
// `settings` are more lines for the sections, {dos: ["ems=emm386"], ...},
// and `after` lines run after the status is written.
function dosboxConf(before, program, settings = {}, after = []) {
  const sections = { dosbox: ["machine=svga_s3", "memsize=16"], cpu: ["core=auto", "cycles=max"],
    mixer: ["nosound=true"] };
  for (const [name, lines] of Object.entries(settings)) sections[name] = [...(sections[name] || []), ...lines];
  const lines = [];
  for (const [name, body] of Object.entries(sections)) lines.push(`[${name}]`, ...body);
  // RC is set first too: the environment is the same before and after.
  lines.push("[autoexec]", "mount c .", "c:", "SET RC=0", ...(before ? [before] : []), program, "SET RC=0");
  for (const n of [1, 2, 3, 255]) lines.push(`IF ERRORLEVEL ${n} SET RC=${n}`);
  lines.push("ECHO RC=%RC%>RC.TXT", ...after, "");
  return lines.join("\n");
}

// One emulator running the program. The demo's mode is 640x480 once drive
// C is mounted (DOSBox-X shows its BIOS logo at 640x480 before).
async function start(core, before, program, settings, after) {
  // Copies of their own: a small Buffer is a slice of node's shared pool,
  // and the core would read the pool's other bytes with it.
  const files = FILES.map((name) => ({
    path: name, contents: new Uint8Array(fs.readFileSync(path.join(folder, name))) }));
  const config = { dosboxConf: dosboxConf(before, program, settings, after), jsdosConf: { version: "8" } };
  const ci = await emulators[core]([config, ...files]);
  const run = { ci, mounted: false };
  ci.events().onStdout((text) => { run.mounted = run.mounted || text.includes("Drive C is mounted"); });
  run.graphics = () => run.mounted && ci.width() === 640 && ci.height() === 480;
  run.text = () => ci.height() === 400;  // 640x400 in DOSBox, 720x400 in DOSBox-X
  if (process.env.DEBUG) ci.events().onStdout((text) => text.trim() && console.log(core, text.trim().slice(0, 90)));
  return run;
}

async function until(what, condition, seconds = 20) {
  for (let i = 0; i < seconds * 20; i++) {
    if (await condition()) return;
    await sleep(50);
  }
  fail(`${what} did not come within ${seconds} s`);
}

// RC.TXT once it is written whole. (The file is asked for only when it is
// there: DOSBox-X never answers for a file that is missing, and a file
// may be asked for only once while a question is open.)
async function status(run, again) {
  return written(run, "RC.TXT", "the exit status", again);
}

async function written(run, name, what, again) {
  let text = "";
  await until(what, async () => {
    const tree = await run.ci.fsTree();
    const file = (tree.nodes || []).find((node) => node.name.toUpperCase() === name);
    if (file && file.size > 0)
      text = Buffer.from(await run.ci.fsReadFile(file.name)).toString().trim();
    else if (again)
      again();
    return text !== "";
  });
  return text;
}

async function press(ci, ...keys) {
  for (const key of keys) ci.sendKeyEvent(key, true);
  await sleep(60);
  for (const key of keys.reverse()) ci.sendKeyEvent(key, false);
}

// The demo: screenshots while it runs, then `end` ends it; status 0 and the
// text screen back.
async function demo(core, label, end, screenshots, settings) {
  // The largest free block before and after, and a command that still runs
  // at the prompt.
  const run = await start(core, "MEMFREE >M1.TXT", "GLORIVAN.EXE", settings, ["MEMFREE >M2.TXT"]);
  await until(`${label}: the demo's mode`, run.graphics);
  await sleep(1500);
  const shots = [];
  for (let i = 0; i < screenshots; i++) {
    const image = await run.ci.screenshot();
    const file = path.join(work, `${core}-${i + 1}.png`);
    fs.writeFileSync(file, png(image.width, image.height, image.data));
    shots.push(file);
    await sleep(400);
  }
  await end(run.ci);
  let tries = 0;
  const rc = await status(run, () => ++tries % 40 === 0 && end(run.ci));
  if (rc !== "RC=0") fail(`${label}: exit status ${rc}`);
  await until(`${label}: the text screen`, run.text, 5);
  const [before, after] = [await written(run, "M1.TXT", "MEMFREE"), await written(run, "M2.TXT", "MEMFREE after")];
  if (before !== after) fail(`${label}: ${before} paragraphs free before the run, ${after} after`);
  if (process.env.DEBUG) {
    await sleep(1000);
    const image = await run.ci.screenshot();
    fs.writeFileSync(path.join(work, `${core}-${label.replace(/\W+/g, "_")}-end.png`), png(image.width, image.height, image.data));
  }
  await run.ci.exit();
  return shots;
}

// A program that ends by itself with `expected`, the display left in text.
// With `empty`, the file the program's standard output went to, which must
// hold nothing.
async function endsInText(core, label, before, program, expected, settings, empty) {
  const run = await start(core, before, program, settings, ["MEMFREE >M2.TXT"]);
  const rc = await status(run);
  if (rc !== `RC=${expected}`) fail(`${label}: exit status ${rc}`);
  await until(`${label}: the text screen`, run.text, 5);
  await written(run, "M2.TXT", "a command at the prompt afterwards");
  if (empty) {
    const file = ((await run.ci.fsTree()).nodes || []).find((node) => node.name.toUpperCase() === empty);
    if (!file || file.size !== 0) fail(`${label}: standard output got ${file ? file.size + " bytes" : "no file"}`);
  }
  await run.ci.exit();
}

const CORES = { dosboxNode: "DOSBox (js-dos)", dosboxXNode: "DOSBox-X (js-dos)" };
const EMM386 = { dos: ["ems=emm386", "emm386 startup active=true"] };

// Each in a node process of its own: two emulators in one process share
// state (a later one's files are not what it was given).
const SCENARIOS = {
  async esc(core, label) {
    const shots = await demo(core, label, (ci) => press(ci, KEY.esc), 3);
    execFileSync(check, shots, { stdio: "inherit" });
  },
  nomem: (core, label) => endsInText(core, label, "LOADFIX -420", "GLORIVAN.EXE", 1),
  fault: (core, label) => endsInText(core, label, "", "FAULTEST.EXE", 255),
  // DOSBox-X's keyboard raises INT 23h; DOSBox's does not.
  ctrlbreak: (core, label) => demo(core, label, (ci) => press(ci, KEY.ctrl, KEY.pause), 0),
  ctrlc: (core, label) => demo(core, label, (ci) => press(ci, KEY.ctrl, KEY.c), 0),
  // DOS in V86 mode under DOSBox-X's EMM386: through its VCPI server.
  async emm386(core, label) {
    const shots = await demo(core, label, (ci) => press(ci, KEY.esc), 3, EMM386);
    execFileSync(check, shots, { stdio: "inherit" });
  },
  // DOS's time of day across an 8 s run under EMM386 (the timer ticks
  // reflected through VCPI): within a second of the time that passed here.
  async emm386clock(core, label) {
    const run = await start(core, "DOSTIME >T0.TXT", "GLORIVAN.EXE", EMM386, ["DOSTIME >T1.TXT"]);
    const seconds = (text) => text.split(/[:.]/).reduce((sum, part, i) => sum + Number(part) * [3600, 60, 1, 0.01][i], 0);
    const dos0 = seconds(await written(run, "T0.TXT", "DOSTIME before"));
    const host0 = Date.now() / 1000;
    await until(`${label}: the demo's mode`, run.graphics);
    await sleep(8000);
    await press(run.ci, KEY.esc);
    const dos1 = seconds(await written(run, "T1.TXT", "DOSTIME after"));
    const host1 = Date.now() / 1000;
    const dos = (dos1 - dos0 + 86400) % 86400, host = host1 - host0;
    console.log(`${label}: DOS's clock ${dos.toFixed(2)} s, here ${host.toFixed(2)} s`);
    if (Math.abs(dos - host) > 1) fail(`${label}: DOS's clock drifted ${(dos - host).toFixed(2)} s`);
    await run.ci.exit();
  },
  emm386break: (core, label) => demo(core, label, (ci) => press(ci, KEY.ctrl, KEY.pause), 0, EMM386),
  emm386fault: (core, label) => endsInText(core, label, "", "FAULTEST.EXE", 255, EMM386),
  // With VCPI off DOSBox-X keeps the CPU in real mode (its EMS needs no
  // V86 mode then): the demo runs as without EMM386.
  async novcpi(core, label) {
    const shots = await demo(core, label, (ci) => press(ci, KEY.esc), 3, { dos: [...EMM386.dos, "vcpi=false"] });
    execFileSync(check, shots, { stdio: "inherit" });
  },
  // The message goes to standard error: standard output, redirected,
  // stays empty.
  cpu286: (core, label) => endsInText(core, label, "", "GLORIVAN.EXE >OUT.TXT", 3, { cpu: ["cputype=286"] }, "OUT.TXT"),
  cpu8086: (core, label) => endsInText(core, label, "", "GLORIVAN.EXE >OUT.TXT", 3, { cpu: ["cputype=8086"] }, "OUT.TXT"),
};
const PLAN = [
  ["dosboxNode", "esc", "screenshots are host frames, ESC gives 0"],
  ["dosboxNode", "nomem", "LOADFIX -420 gives 1"],
  ["dosboxNode", "fault", "a CPU exception gives 255"],
  ["dosboxXNode", "esc", "screenshots are host frames, ESC gives 0"],
  ["dosboxXNode", "nomem", "LOADFIX -420 gives 1"],
  ["dosboxXNode", "fault", "a CPU exception gives 255"],
  ["dosboxXNode", "ctrlbreak", "Ctrl-Break ends the run with 0"],
  ["dosboxXNode", "ctrlc", "Ctrl-C ends the run with 0"],
  ["dosboxXNode", "emm386", "under EMM386, through VCPI: host frames, ESC gives 0, memory given back"],
  ["dosboxXNode", "emm386break", "under EMM386, Ctrl-Break ends the run with 0"],
  ["dosboxXNode", "emm386clock", "under EMM386, DOS's clock keeps time across a run"],
  ["dosboxXNode", "emm386fault", "under EMM386, a CPU exception gives 255"],
  ["dosboxXNode", "novcpi", "EMM386 without VCPI (real mode): host frames, ESC gives 0"],
  ["dosboxXNode", "cpu286", "a 286 gives the message and 3, the prompt works"],
  ["dosboxXNode", "cpu8086", "an 8086 gives the message and 3, the prompt works"],
];

// DOSBox-X's core now and then traps inside its own code ("unreachable",
// "null function"): on Ctrl+Pause, while its DOS echoes "^C" to CON before
// calling INT 23h (device_CON::Write under DOS_BreakTest, by the package's
// .symbols), 3 runs in 32 with four at once and every core busy, never on
// an idle machine in 16 and never on Ctrl-C (32); once, idle, in its
// DOS_CompressMemory after LOADFIX (not again in 24 runs). A scenario whose
// emulator threw is run again, twice at most; one that fails its own checks
// is not.
const EMULATOR_THREW = 3, TRIES = 3;

const [core, scenario] = process.argv.slice(5);
if (scenario) {
  // An exception thrown inside an emulator core, outside the scenario's
  // own promises: its message and where (not node's echo of the core's
  // source line, one line of a megabyte), and status 3, which the plan
  // below tells from a failure of the demo's.
  process.on("uncaughtException", (error) => {
    const text = String((error && error.stack) || error);
    console.error(`${CORES[core]}, ${scenario}: the emulator threw: ${text.split("\n").slice(0, 3).join(" / ")}`);
    process.exit(EMULATOR_THREW);
  });
  fs.mkdirSync(work, { recursive: true });
  SCENARIOS[scenario](core, `${CORES[core]}, ${scenario}`).then(() => process.exit(0), (error) => {
    console.error(`FAIL: ${error.message}`);
    process.exit(1);
  });
} else {
  fs.rmSync(work, { recursive: true, force: true });
  fs.mkdirSync(work, { recursive: true });
  let failed = 0;
  for (const [name, what, says] of PLAN) {
    let child;
    for (let attempt = 1; attempt <= TRIES; attempt++) {
      child = spawnSync(process.execPath, [__filename, folder, check, work, name, what], { stdio: "inherit" });
      if (child.status !== EMULATOR_THREW) break;
      console.log(`${CORES[name]}, ${what}: the emulator itself failed (try ${attempt} of ${TRIES})`);
    }
    if (child.status === 0) console.log(`${CORES[name]}: ${says}`);
    else failed++;
  }
  process.exit(failed ? 1 : 0);
}
