// Real time: the pace of the frames, the pictures on the browser's frames.
"use strict";
const { fail, until, ended } = require("../lib/common");

// The pictures the page paints into its canvas (one putImageData each),
// counted at each of the browser's frames: a frame with none shows
// the picture before again, one with k shows the last and loses k - 1.
const COUNT_PICTURES = `(() => {
  if (window.__pictures) return;
  const state = window.__pictures = { painted: 0 };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    state.painted++;
    return put.apply(this, args);
  };
})()`;

// Real time: the pace of the demo's frames, and the pictures on the
// browser's frames over `vsyncs` of them (a 60 Hz display against the
// emulator's 59.94 Hz shows one picture twice every 16.7 s, and loses none).
async function pace(engine, url, query, vsyncs) {
  await engine.goto(url + query);
  await until(engine, "glorivantPage.frames() >= 1", 20, "the first frame");
  await engine.run(COUNT_PICTURES);
  const before = engine.page && engine.name === "chromium" ? await engine.page.metrics() : null;
  const run = await engine.run(`new Promise(resolve => {
    const counts = [], frames = glorivantPage.frames(), at = performance.now();
    const lateBefore = Number(document.body.dataset.late || 0);
    let last = window.__pictures.painted;
    const tick = () => {
      counts.push(window.__pictures.painted - last);
      last = window.__pictures.painted;
      if (counts.length < ${vsyncs}) return requestAnimationFrame(tick);
      resolve({ counts, frames: glorivantPage.frames() - frames, seconds: (performance.now() - at) / 1000, lateBefore });
    };
    requestAnimationFrame(tick);
  })`);
  const { frames, seconds } = run;
  let busy = "";
  if (before) {
    const after = await engine.page.metrics();
    busy = `; the page's main thread busy ${(100 * (after.TaskDuration - before.TaskDuration) / seconds).toFixed(1)} %`;
  }
  const twice = run.counts.filter(n => n === 0).length;
  const late = Number(await engine.run("document.body.dataset.late || 0")) - run.lateBefore;
  const lost = run.counts.reduce((sum, n) => sum + Math.max(0, n - 1), 0);
  const renderer = await engine.run("document.body.dataset.renderer");
  console.log(`real time${query ? " " + query : ""} (${renderer}): ${frames} frames in ${seconds.toFixed(3)} s, ` +
              `${(frames / seconds).toFixed(3)} frames/s${busy}; ${vsyncs} browser frames ` +
              `(${(vsyncs / seconds).toFixed(2)} Hz): a picture shown twice ${twice} times, ${lost} never shown, ` +
              `${late} pictures came late`);
  if (Math.abs(frames - 59.94 * seconds) > 0.02 * 59.94 * seconds)
    fail(`the page${query} presented ${frames} frames in ${seconds} s`);
  // What the rates alone give (one a 16.7 s at 60 Hz), and two more (the
  // start of the count, and a timer's jitter where the rates cross); a
  // picture that came after it was due shows a frame late, once more. A
  // browser that gave fewer frames than there were pictures (a busy
  // machine) could show no more than it gave: only the pictures lost
  // beyond that are the page's.
  const pictures = 59.94 * seconds;
  const allowed = Math.ceil(Math.abs(vsyncs - pictures)) + 2 + late;
  const mayLose = Math.max(0, Math.ceil(pictures - vsyncs)) + 2;
  if (lost > mayLose || twice > allowed)
    fail(`real time${query}: in ${vsyncs} browser frames a picture shown twice ${twice} times ` +
         `(at most ${allowed}), ${lost} never shown (at most ${mayLose})`);
  await engine.press("Escape");
  const end = await ended(engine, 10);
  if (end.status !== "0") fail(`status after ESC${query}: ${end.status}`);
}

// For BENCHMARKS.md: the reference renderer in real time, and 3000 frames
// in virtual time with each module and renderer (nothing asserted).
async function bench(engine, url) {
  await pace(engine, url, "?renderer=reference", 300);
  for (const query of ["", "&renderer=reference", "&simd=0"]) {
    const times = [];
    for (let k = 0; k < 3; k++) {
      await engine.goto(`${url}?frames=3000${query}`);
      await ended(engine, 120);
      times.push(Number(await engine.run("document.body.dataset.msAfterFirst")));
    }
    times.sort((a, b) => a - b);
    const renderer = await engine.run("document.body.dataset.renderer");
    console.log(`virtual time ?frames=3000${query} (${renderer}): median ${times[1].toFixed(0)} ms, ` +
                `${(2999 / times[1] * 1000).toFixed(0)} frames/s (frames 2 .. 3000)`);
  }
}

module.exports = { pace, bench };
