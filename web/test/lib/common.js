// Shared by the page's test: the run's settings, failures, what is asked
// of the page (waits, its end, its canvas) and the native screens to
// compare with.
"use strict";
const fs = require("fs");
const path = require("path");
const { execFileSync } = require("child_process");

// Set once by page_test.js from its command line.
const run = { engineName: "", site: "", native: "", work: "", policies: {}, compressed: false };

function fail(message) {
  console.error(`FAIL (${run.engineName}): ${message}`);
  process.exitCode = 1;
}
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// An image file as RGBA bytes.
function rgba(file) {
  return execFileSync("ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                      { maxBuffer: 1 << 26 });
}

// The native headless screen of frame N as RGBA bytes, through its palette.
const natives = new Map();
function native_screen(frames) {
  if (!natives.has(frames)) {
    const png = path.join(run.work, `frame${frames}.png`);
    execFileSync(run.native, ["--headless", "--frames", String(frames), "--screenshot", png]);
    natives.set(frames, rgba(png));
  }
  return natives.get(frames);
}

function differing(got, expect) {
  let differ = 0;
  for (let i = 0; i < expect.length; i += 4) differ += got.readUInt32LE(i) !== expect.readUInt32LE(i);
  return differ;
}

async function until(engine, expression, seconds, what) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    // A page being replaced (run again) answers nothing for a moment, and
    // until its script has run the page's names are not there yet (on a
    // busy machine that moment is long enough to be asked in).
    const value = await engine.run(expression).catch(error => {
      if (/destroyed|navigat|detached|is not defined|can't find variable/i.test(String(error))) return undefined;
      throw error;
    });
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what || expression}: not within ${seconds} s`);
    await sleep(20);
  }
}

// The run's end: its status and message.
async function ended(engine, seconds) {
  await until(engine, "document.body.dataset.status !== undefined", seconds, "the run's end");
  return engine.run("({ status: document.body.dataset.status, message: document.body.dataset.message })");
}

async function canvas_pixels(engine) {
  const data = await engine.run(`(() => {
    const canvases = document.querySelectorAll("canvas");
    const c = glorivantPage.screen();
    const bytes = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let binary = "";
    for (let i = 0; i < bytes.length; i += 32768)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return { count: canvases.length, width: c.width, height: c.height, base64: btoa(binary) };
  })()`);
  return { ...data, bytes: Buffer.from(data.base64, "base64") };
}

async function expect_native(engine, url, frames, label) {
  await engine.goto(url);
  const end = await ended(engine, 60);
  if (end.status !== "0") fail(`${label}: status ${end.status} (${end.message})`);
  const got = await canvas_pixels(engine);
  if (got.count !== 1) fail(`${label}: ${got.count} canvases on the page`);
  if (got.width !== 640 || got.height !== 480) fail(`${label}: canvas ${got.width}x${got.height}`);
  else if (!got.bytes.equals(native_screen(frames)))
    fail(`${label}: ${differing(got.bytes, native_screen(frames))} pixels differ from the native screen`);
}

// A step's work raced against its deadline, in seconds: past it, the test
// fails naming the step (the browser's protocol calls time out on their
// own, sooner than any deadline here).
function deadline(name, seconds, work) {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${name}: not done within ${seconds} s`)), seconds * 1000);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

module.exports = { run, fail, deadline, sleep, rgba, native_screen, differing, until, ended, canvas_pixels, expect_native };
