// Chromium's device emulation: viewports, touch, keyboard, fullscreen,
// reduced motion.
"use strict";
const path = require("path");
const { run, fail, sleep, rgba, native_screen, until, ended, expect_native } = require("../lib/common");

// `exact`: a whole scale the browser can place exactly, so the screen must
// show the native frame.
const VIEWPORTS = [
  { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, label: "phone 390x844" },
  { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, label: "phone landscape" },
  // Sideways, the controls beside the picture leave it the whole height.
  { width: 740, height: 360, deviceScaleFactor: 4, isMobile: true, hasTouch: true, label: "phone landscape, DPR 4",
    exact: true, size: "480x360" },
  { width: 320, height: 568, deviceScaleFactor: 2, isMobile: true, hasTouch: true, label: "small phone", exact: true },
  { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true, label: "tablet", exact: true },
  { width: 1920, height: 1080, deviceScaleFactor: 1, label: "desktop", exact: true },
  { width: 1536, height: 864, deviceScaleFactor: 1.25, label: "laptop at 125 %" },
  { width: 500, height: 300, deviceScaleFactor: 1, label: "small window" },
];

// The canvas lies inside the viewport; where the scale is whole, the
// picture read back off the screen is the native one, each pixel a square
// of scale x scale device pixels.
async function viewports(engine, url, table) {
  const expect = native_screen(52);
  for (const viewport of table) {
    await engine.page.setViewport(viewport);
    await expect_native(engine, `${url}?frames=52`, 52, viewport.label);
    // The picture's box is final from the first paint: nothing moved.
    const shifted = await engine.run(`new Promise(resolve => {
      let sum = 0;
      new PerformanceObserver(list => list.getEntries().forEach(shift => { if (!shift.hadRecentInput) sum += shift.value; }))
        .observe({ type: "layout-shift", buffered: true });
      setTimeout(() => resolve(sum), 200);
    })`);
    if (shifted > 0) fail(`${viewport.label}: the layout shifted by ${shifted.toFixed(3)} while loading`);
    const box = await engine.run(`(() => { const r = document.getElementById("view").getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, vw: innerWidth, vh: innerHeight,
               scale: Number(document.body.dataset.scale), exact: document.body.dataset.exact === "1" }; })()`);
    const inside = box.x >= -0.01 && box.y >= -0.01 && box.x + box.w <= box.vw + 0.01 && box.y + box.h <= box.vh + 0.01;
    if (!inside) fail(`${viewport.label}: the canvas at ${JSON.stringify(box)} is not inside the viewport`);
    let shown = `${box.w.toFixed(0)}x${box.h.toFixed(0)} CSS px, ${box.scale.toFixed(2)} device px a pixel`;
    if (viewport.size && `${box.w.toFixed(0)}x${box.h.toFixed(0)}` !== viewport.size)
      fail(`${viewport.label}: ${shown}, not ${viewport.size}`);
    if (box.exact !== !!viewport.exact) fail(`${viewport.label}: ${shown}, ${box.exact ? "" : "not "}exact`);
    if (box.exact) {
      const k = box.scale, dpr = viewport.deviceScaleFactor;
      const shot = path.join(run.work, `viewport-${viewport.width}x${viewport.height}.png`);
      await engine.page.screenshot({ path: shot });  // the whole viewport, in device pixels
      const got = rgba(shot);
      const stride = Math.round(viewport.width * dpr), x0 = Math.round(box.x * dpr), y0 = Math.round(box.y * dpr);
      const width = 640 * k, height = 480 * k;
      let differ = got.length !== stride * Math.round(viewport.height * dpr) * 4 ? -1 : 0;
      for (let y = 0; differ >= 0 && y < height; y++)
        for (let x = 0; x < width; x++)
          differ += got.readUInt32LE(((y0 + y) * stride + x0 + x) * 4) !==
                    expect.readUInt32LE(((y / k | 0) * 640 + (x / k | 0)) * 4);
      if (differ !== 0)
        fail(`${viewport.label}: the screen shows ${differ < 0 ? "a screenshot of another size" : differ + " pixels"} ` +
             `unlike the native frame at scale ${k} (DPR ${dpr})`);
      else shown += ", on screen exactly the native frame";
    }
    console.log(`${viewport.label} (${viewport.width}x${viewport.height}, DPR ${viewport.deviceScaleFactor}): ${shown}`);
    if (viewport.label === "phone landscape" && process.env.GLORIVANT_WEB_PHONE_SCREENSHOT)
      await engine.page.screenshot({ path: process.env.GLORIVANT_WEB_PHONE_SCREENSHOT });
  }
  await engine.page.setViewport({ width: 800, height: 600 });
}

// A phone's visitor: taps only.
async function touch(engine, url) {
  await engine.page.setViewport(VIEWPORTS[0]);
  await engine.goto(url);
  await until(engine, "glorivantPage.frames() >= 10", 20, "ten frames");
  await engine.page.tap("#end");
  const end = await ended(engine, 5);
  if (end.status !== "0") fail(`touch: the end control gives status ${end.status}`);
  const visible = await engine.run(`!document.getElementById("again").hidden && document.getElementById("end").hidden`);
  if (!visible) fail("touch: after the end, no 'run again' to tap");
  await engine.page.tap("#again");
  await until(engine, "document.body.dataset.status === undefined && glorivantPage.frames() >= 10", 20, "the new run");
  await engine.page.tap("#end");
  await ended(engine, 5);
  await engine.page.setViewport({ width: 800, height: 600 });
  console.log("touch: the end control ends the run (status 0), 'run again' starts the next");
}

// A visitor without a mouse: the picture has the keys at first, Tab goes on
// to the controls (and keys there are not the demo's), Enter presses them.
async function keyboard(engine, url) {
  await engine.goto(url);
  await until(engine, "glorivantPage.frames() >= 10", 20, "ten frames");
  if (await engine.run("document.activeElement.id") !== "view") fail("keyboard: the picture has not the focus at first");
  await engine.press("Tab");
  const focus = await engine.run(`({ id: document.activeElement.id,
    ring: getComputedStyle(document.activeElement).outlineStyle })`);
  if (focus.id !== "end" || focus.ring === "none") fail(`keyboard: Tab went to ${JSON.stringify(focus)}`);
  await engine.press("Escape");  // not the demo's while the focus is on a control
  await sleep(300);
  if (await engine.run("document.body.dataset.status") !== undefined) fail("keyboard: ESC on a control ended the run");
  await engine.press("Enter");
  const end = await ended(engine, 5);
  if (end.status !== "0") fail(`keyboard: Enter on the end control gives status ${end.status}`);
  if (await engine.run("document.activeElement.id") !== "again") fail("keyboard: after the end, the focus is not on 'run again'");
  await engine.press("Enter");
  await until(engine, "document.body.dataset.status === undefined && glorivantPage.frames() >= 10", 20, "the new run");
  // Keys typed faster than the demo reads them (one a frame) wait their
  // turn: the ESC after two others still ends the run.
  await engine.run(`["a", "b", "Escape"].forEach(key => document.getElementById("view").dispatchEvent(
    new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })))`);
  const queued = await ended(engine, 5);
  if (queued.status !== "0") fail(`keyboard: ESC typed after two keys gives status ${queued.status}`);
  console.log("keyboard: Tab reaches the controls with a visible focus, Enter ends the run and runs it again; " +
              "keys typed at once wait their turn");
}

// Fullscreen (the button, a click being a gesture), then ESC: the page
// leaves fullscreen so the status is seen.
async function fullscreen(engine, url) {
  await engine.goto(url);
  await until(engine, "glorivantPage.frames() >= 10", 20, "ten frames");
  // The landscape lock asked for after fullscreen (headless, where a real
  // lock is refused, its call is what is seen).
  await engine.run(`(() => { window.__locks = [];
    screen.orientation.lock = kind => { window.__locks.push(kind); return Promise.resolve(); }; })()`);
  await engine.page.click("#full");
  await until(engine, "!!document.fullscreenElement", 5, "fullscreen");
  await until(engine, "window.__locks[0] === 'landscape'", 5, "the landscape lock after fullscreen");
  await engine.page.focus("#view");
  await engine.press("Escape");
  await ended(engine, 5);
  await until(engine, "!document.fullscreenElement", 5, "fullscreen left after the end");
  console.log("fullscreen: the display locked to landscape, fullscreen left when the run ends");
}

// Where the system asks for less motion, the demo waits for "start".
async function reducedMotion(engine, url) {
  await engine.page.emulateMediaFeatures([{ name: "prefers-reduced-motion", value: "reduce" }]);
  await engine.goto(url);
  await sleep(1500);
  const waiting = await engine.run(`({ frames: glorivantPage.frames(), waiting: document.body.dataset.waiting,
    status: document.getElementById("status").textContent, start: !document.getElementById("start").hidden })`);
  if (waiting.frames !== 0 || waiting.waiting !== "1" || !waiting.start ||
      waiting.status !== "your system asks for less motion: start runs the demo")
    fail(`reduced motion: ${JSON.stringify(waiting)}`);
  await engine.page.click("#start");
  await until(engine, "glorivantPage.frames() >= 10", 20, "ten frames after start");
  await engine.press("Escape");
  const end = await ended(engine, 5);
  if (end.status !== "0") fail(`reduced motion: ESC after start gives ${end.status}`);
  await engine.page.emulateMediaFeatures([]);
  console.log("reduced motion: the demo waits for start, then runs and ends on ESC");
}

module.exports = { VIEWPORTS, viewports, touch, keyboard, fullscreen, reducedMotion };
