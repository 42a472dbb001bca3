// The picture queue (web/queue.js) against a clock of its own, no browser:
//   node queue_test.js
// The demo's refreshes at 59.94 Hz, each handed over a little late (the
// browser's timers), against a display of 30, 50, 60, 75 or 144 Hz; runs
// where the page is paused (out of view: the display goes on) or hidden
// (no frames either) for a while and then goes on. At every frame the
// picture on screen is checked against when it is due (the refresh's time
// on the browser's clock, pauses counted, and 25 ms): never before, each
// picture shown at most once, never more than two due pictures behind the
// one shown, and a frame with a due picture waiting shows a new one.
"use strict";
const path = require("path");
const queueModule = require(path.join(__dirname, "..", "queue.js"));

const REFRESH_MS = 1000 / 59.94;  // the emulated VGA's refresh
const LATE_MS = 25;               // a picture is due this long after its refresh began

let failures = 0;
function fail(message) {
  console.error("FAIL: " + message);
  failures++;
}

// Always the same "random" lateness: a small linear congruential generator.
function lateness(seed) {
  let state = seed >>> 0;
  return () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return (state / 2 ** 32) * 12;  // 0..12 ms late
  };
}

// One run: `rate` Hz for `ms` of the browser's clock; `pauses` are
// { from, to, hidden } in the browser's time. Returns what it saw.
function run({ rate, ms, pauses = [], seed = 1 }) {
  const shownAt = new Map();  // picture -> the frame's time it was shown at
  let onScreen = null;        // the last picture painted
  let paintedNow = [];
  const queue = queueModule.create(picture => {
    if (shownAt.has(picture) || paintedNow.includes(picture)) fail(`${rate} Hz: picture ${picture} painted twice`);
    paintedNow.push(picture);
    onScreen = picture;
  });
  const late = lateness(seed);
  const pausedAt = t => pauses.find(p => t >= p.from && t < p.to);
  // The browser's time of a time on the demo's clock (which stands still
  // while the page is paused).
  const browserTime = d => {  // the first browser time whose demo time is d
    let t = d;
    for (const p of pauses) if (t >= p.from) t += p.to - p.from;
    return t;
  };

  const pictures = [];  // { time: demo ms, arrives: browser ms, due: browser ms }
  for (let k = 0; ; k++) {
    const time = 100 + k * REFRESH_MS;
    let arrives = browserTime(time) + late();
    const pause = pausedAt(arrives);
    if (pause) arrives = pause.to + late();  // the demo sleeps until the page goes on
    if (arrives > ms) break;
    // Due on the browser's clock: its time, the pauses before it came (one
    // that began after its refresh and before it came puts it after the
    // pause, with the rest of the demo's clock), and the allowance.
    const paused = pauses.filter(p => p.to <= arrives).reduce((sum, p) => sum + p.to - p.from, 0);
    pictures.push({ time, arrives, due: time + paused + LATE_MS });
  }
  const frames = [];
  for (let n = 1; n * 1000 / rate <= ms; n++) {
    const at = n * 1000 / rate;
    const pause = pausedAt(at);
    if (!(pause && pause.hidden)) frames.push(at);
  }

  // The events in the browser's order: pauses, pictures, frames.
  const events = [];
  for (const p of pauses) events.push({ at: p.from, pause: true }, { at: p.to, resume: true });
  pictures.forEach((picture, index) => events.push({ at: picture.arrives, add: index }));
  for (const at of frames) events.push({ at, frame: true });
  events.sort((a, b) => a.at - b.at || (a.frame ? 1 : 0) - (b.frame ? 1 : 0));

  let repeated = 0, lastShown = null;
  const added = [];
  for (const event of events) {
    if (event.pause) queue.pause(event.at);
    else if (event.resume) queue.resume(event.at);
    else if (event.add !== undefined) {
      added.push(event.add);
      queue.add(event.add, pictures[event.add].time);  // the refresh's time on the demo's clock
    } else {
      paintedNow = [];
      queue.frame(event.at);
      for (const picture of paintedNow) shownAt.set(picture, event.at);
      if (onScreen === null) continue;
      const now = event.at;
      if (pictures[onScreen].due > now)
        fail(`${rate} Hz: picture ${onScreen} shown at ${now.toFixed(1)} ms, due at ${pictures[onScreen].due.toFixed(1)}`);
      const dueWaiting = added.filter(k => k > onScreen && pictures[k].due <= now && !shownAt.has(k));
      if (dueWaiting.length > 2)
        fail(`${rate} Hz: at ${now.toFixed(1)} ms picture ${onScreen} on screen, ${dueWaiting.length} due behind it`);
      if (onScreen === lastShown) {
        repeated++;
        if (dueWaiting.length) fail(`${rate} Hz: at ${now.toFixed(1)} ms picture ${onScreen} again, ${dueWaiting[0]} due`);
      }
      lastShown = onScreen;
    }
  }
  const shown = new Set();
  let dropped = 0;
  // Shown: on screen at the end of some frame (the last painted in it).
  for (const at of frames) {
    const inFrame = [...shownAt].filter(([, when]) => when === at).map(([k]) => k);
    if (inFrame.length) shown.add(Math.max(...inFrame));
    dropped += Math.max(0, inFrame.length - 1);
  }
  // The frames that could show a new picture: from the first one due, not paused.
  const room = frames.filter(at => at >= pictures[0].due && !pausedAt(at)).length;
  return { pictures: pictures.length, frames: frames.length, room, shown: shown.size, dropped, repeated, queue };
}

// The display's rates: at 60 Hz and faster none is lost; slower, the
// pictures a frame cannot show, and no more.
const SECONDS = 20;
for (const rate of [30, 50, 60, 75, 144, 240]) {
  for (const [label, pauses] of [
    ["", []],
    [", paused 3 s", [{ from: 5000, to: 8000, hidden: false }]],
    [", hidden 3 s", [{ from: 5000, to: 8000, hidden: true }]],
    [", hidden twice", [{ from: 4000, to: 4500, hidden: true }, { from: 9000.3, to: 12345.6, hidden: true }]],
  ]) {
    const seen = run({ rate, ms: SECONDS * 1000, pauses, seed: rate });
    const name = `${rate} Hz${label}`;
    const lost = seen.pictures - seen.shown;
    if (rate >= 60) {
      // At 60 Hz a frame in every 1,000 or so has no new picture; the few
      // pictures waiting at a pause are the only ones left out.
      if (lost > 3 * pauses.length + 1) fail(`${name}: ${lost} of ${seen.pictures} pictures never shown`);
    } else {
      // One frame, one picture: what the display cannot show, and a few.
      if (seen.shown < seen.room - 2 * pauses.length)
        fail(`${name}: ${seen.shown} pictures shown in ${seen.room} frames that could show one`);
    }
    if (seen.queue.waiting() > 3) fail(`${name}: ${seen.queue.waiting()} pictures still waiting at the end`);
    console.log(`${name}: ${seen.pictures} pictures, ${seen.frames} frames: ${seen.shown} shown, ` +
                `${seen.dropped} left out, ${seen.repeated} frames repeating a picture`);
  }
}

// Paused: the demo's clock is the browser's less the time paused.
{
  const queue = queueModule.create(() => {});
  queue.pause(1000);
  if (!queue.paused() || queue.pausedMs(1500) !== 500) fail(`paused: ${queue.pausedMs(1500)} ms at 1500`);
  queue.pause(1200);  // a second reason to pause changes nothing
  queue.resume(2000);
  queue.resume(2500);
  if (queue.paused() || queue.pausedMs(3000) !== 1000) fail(`after the pause: ${queue.pausedMs(3000)} ms`);
}

// The run's end paints what waits, in order; a page that gets no frames
// keeps at most a few pictures.
{
  const painted = [];
  const queue = queueModule.create(picture => painted.push(picture));
  for (let k = 0; k < 20; k++) queue.add(k, k * REFRESH_MS);
  if (queue.waiting() !== 8 || painted.join() !== [...Array(12).keys()].join())
    fail(`no frames: ${queue.waiting()} pictures kept, ${painted} painted`);
  queue.flush();
  if (painted.join() !== [...Array(20).keys()].join()) fail(`flush: painted ${painted}`);
}

// One frame at a time: the pictures of the demo's times `times` (due 25 ms
// later), a frame at `now`; what it paints (the last of them shown, the
// others left out), what waits, and whether it asks for another frame. A
// picture due at the frame's very time is due.
for (const { times, now, painted, waiting } of [
  { times: [], now: 0, painted: [], waiting: 0 },
  { times: [0], now: 24.9, painted: [], waiting: 1 },           // not yet due
  { times: [0], now: 25, painted: [0], waiting: 0 },            // due at that very time
  { times: [0, 17], now: 45, painted: [0], waiting: 1 },        // one due waits behind
  { times: [0, 10, 20], now: 45, painted: [0, 1], waiting: 1 }, // two behind: one left out
  { times: [0, 10, 20, 30], now: 50, painted: [0, 1], waiting: 2 },  // the last not due
  { times: [0, 10, 20, 30], now: 60, painted: [0, 1, 2], waiting: 1 },
]) {
  const seen = [];
  const queue = queueModule.create(picture => seen.push(picture));
  times.forEach((time, k) => queue.add(k, time));
  const more = queue.frame(now);
  if (seen.join() !== painted.join() || queue.waiting() !== waiting || more !== (waiting > 0))
    fail(`pictures at ${times}, a frame at ${now}: painted [${seen}], ${queue.waiting()} waiting, ` +
         `${more ? "" : "no "}frame asked; not [${painted}], ${waiting} waiting`);
}

// The page loads queue.js as a plain script, where there is no `module`.
{
  const source = require("fs").readFileSync(path.join(__dirname, "..", "queue.js"), "utf8");
  try {
    const loaded = require("vm").runInThisContext(`${source}\ntypeof glorivantQueue.create;`);
    if (loaded !== "function") fail(`as a script: glorivantQueue.create is ${loaded}`);
  } catch (error) {
    fail(`as a script: ${error}`);
  }
}

if (failures) {
  console.error(`${failures} failures`);
  process.exitCode = 1;
} else {
  console.log("the picture queue: every case as asked");
}
