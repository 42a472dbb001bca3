// queue.js -- the display's pictures on the display's clock.
//
// The emulated VGA refreshes at 59.94 Hz on the demo's clock; the browser
// shows frames at its display's rate. Each refresh's picture waits here
// until it is due (LATE_MS after the time it began, longer than the
// browser's timers are late, so that it is here when its frame comes), and
// each of the browser's frames shows the oldest picture due: one picture a
// frame, each at most once. On a 60 Hz display one picture then shows twice
// every 16.7 s and none is lost; on 120 or 144 Hz each shows for two or
// three frames. A display slower than the pictures (30 or 50 Hz, or a
// browser falling behind) leaves whole pictures out: never more than
// MOST_BEHIND due pictures wait behind the one shown.
//
// The demo's clock stops while the page is paused (hidden, out of view):
// the times the demo gives are on that clock, and the time paused so far is
// added to each to find when it is due on the browser's.
//
// Used by page.js (the browser's frames, the canvas); the pictures are
// whatever the caller paints, and a picture left out is still painted, so
// that a picture holding only what changed since the one before loses
// nothing. Plain code, no page: web/test/queue_test.js drives it with a
// clock of its own.
"use strict";

const glorivantQueue = (() => {
  const LATE_MS = 25, MOST_BEHIND = 1, MOST_WAITING = 8;

  // `paint(picture)` copies a picture into what is on screen.
  function create(paint) {
    const waiting = [];  // { picture, due }, oldest first
    let pausedSince = null, pausedTotal = 0;

    const due = now => waiting.filter(entry => entry.due <= now).length;
    return {
      LATE_MS, MOST_BEHIND,
      // A picture of the demo's time `time` (ms, the clock without pauses).
      add(picture, time) {
        waiting.push({ picture, due: time + pausedTotal + LATE_MS });
        // No frames come to a page the browser stopped drawing: the oldest
        // are painted unseen rather than kept.
        while (waiting.length > MOST_WAITING) paint(waiting.shift().picture);
      },
      // One of the browser's frames, at `now` (performance.now()'s time):
      // the pictures shown and left out. True while pictures still wait.
      frame(now) {
        for (let behind = due(now) - 1; behind > MOST_BEHIND; behind--) paint(waiting.shift().picture);
        if (waiting.length && waiting[0].due <= now) paint(waiting.shift().picture);
        return waiting.length > 0;
      },
      // Every picture painted now: the run's end, a picture shown at once.
      flush() {
        while (waiting.length) paint(waiting.shift().picture);
      },
      waiting() { return waiting.length; },
      pause(now) {
        if (pausedSince === null) pausedSince = now;
      },
      resume(now) {
        if (pausedSince === null) return;
        pausedTotal += now - pausedSince;
        pausedSince = null;
      },
      paused() { return pausedSince !== null; },
      // The time paused so far, ms: the demo's clock is the browser's less this.
      pausedMs(now) { return pausedTotal + (pausedSince === null ? 0 : now - pausedSince); },
    };
  }
  return { create };
})();

if (typeof module === "object") module.exports = glorivantQueue;
