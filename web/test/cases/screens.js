// The screens with each module, the queries the program refuses, a long
// run in virtual time.
"use strict";
const { fail, sleep, until, ended, canvas_pixels, expect_native } = require("../lib/common");

// Each module: what it runs, and the native screens.
async function screens(engine, url) {
  const modules = [{ query: "", simd: "1", renderer: "vector" }, { query: "&simd=0", simd: "0", renderer: "reference" }];
  for (const m of modules) {
    for (const frames of [1, 52, 141, 142, 377]) {
      await expect_native(engine, `${url}?frames=${frames}${m.query}`, frames, `?frames=${frames}${m.query}`);
      const chosen = await engine.run("({ ...document.body.dataset })");
      if (chosen.simd !== m.simd || chosen.renderer !== m.renderer)
        fail(`?frames=${frames}${m.query}: simd ${chosen.simd}, renderer ${chosen.renderer}`);
    }
    console.log(`?frames=1, 52, 141, 142, 377${m.query} (simd ${m.simd}, ${m.renderer}): ` +
                "the canvas is the native screen, pixel for pixel");
  }
}

// Queries the program refuses, as its command line would; too little memory.
async function queries(engine, url) {
  const frames = value => `?frames= needs a whole number of frames from 1, not '${value}'`;
  const memory = value => `?memory= needs a size in KiB below 4194304, not '${value}'`;
  const bad = [
    ["frames=abc", frames("abc")], ["frames=-1", frames("-1")], ["frames=1.5", frames("1.5")],
    ["frames=0", frames("0")], ["frames=1e9", frames("1e9")], ["frames=", frames("")],
    ["frames=4294967296", frames("4294967296")], ["memory=99999999", memory("99999999")],
    ["memory=-5", memory("-5")], ["renderer=fast", "?renderer= is auto, reference, double, vector, avx2 or table, not 'fast'"],
    ["simd=2", "?simd= is 0 or 1, not '2'"], ["frames=52&memory=x", memory("x")],
    // A repeated name takes its last value, as the command line does; a
    // long value is said cut short.
    ["simd=1&simd=2", "?simd= is 0 or 1, not '2'"], ["frames=5&frames=x", frames("x")],
    ["frames=" + "9".repeat(5000), frames("9".repeat(40) + "…")], ["simd=" + "x".repeat(50), `?simd= is 0 or 1, not '${"x".repeat(40)}…'`]];
  for (const [query, message] of bad) {
    const t0 = Date.now();
    await engine.goto(`${url}?${query}`);
    const end = await ended(engine, 2);
    if (end.status !== "2" || end.message !== message) fail(`?${query}: status ${end.status}, message '${end.message}'`);
    else if (Date.now() - t0 > 2000) fail(`?${query}: ${Date.now() - t0} ms before the message`);
  }
  // Too little memory for the frame: status 1, why, and the text screen.
  await engine.goto(`${url}?memory=200`);
  const nomem = await ended(engine, 20);
  if (nomem.status !== "1" || !/too little/.test(nomem.message)) fail(`?memory=200: ${JSON.stringify(nomem)}`);
  const text = await canvas_pixels(engine);
  if (text.width !== 640 || text.height !== 400) fail(`?memory=200: canvas ${text.width}x${text.height}`);
  let lit = 0;
  for (let i = 0; i < text.bytes.length; i += 4) lit += text.bytes[i] | text.bytes[i + 1] | text.bytes[i + 2];
  if (lit !== 0) fail("?memory=200: the text screen is not blank");
  console.log(`${bad.length} bad queries: status 2 and the reason within 2 s; ` +
              `?memory=200: status 1 ("${nomem.message}") and the text screen`);
}

// A long run in virtual time gives the browser its thread back: the page
// answers within 200 ms all along, shows its progress, and ESC stops it.
async function long_run(engine, url) {
  await engine.goto(`${url}?frames=999999999`);
  await until(engine, "Number(document.body.dataset.progress) > 0", 20, "progress");
  let worst = 0, first = 0, last = 0;
  for (let k = 0; k < 20; k++) {
    const t0 = Date.now();
    const progress = Number(await engine.run("document.body.dataset.progress"));
    worst = Math.max(worst, Date.now() - t0);
    if (k === 0) first = progress;
    last = progress;
    await sleep(100);
  }
  if (worst > 200) fail(`?frames=999999999: the page took ${worst} ms to answer`);
  if (!(last > first)) fail(`?frames=999999999: no progress (${first} → ${last})`);
  await engine.press("Escape");
  const end = await ended(engine, 2);
  if (end.status !== "0") fail(`?frames=999999999: ESC gives status ${end.status}`);
  console.log(`?frames=999999999: answers within ${worst} ms, ${last - first} frames in 2 s, ESC ends it (status 0)`);
}

module.exports = { screens, queries, long_run };
