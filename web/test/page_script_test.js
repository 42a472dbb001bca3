// The page's script (web/page.js) in node, no browser: lib/fake_page.js
// stands in for the elements, the canvas and the clock.
//   node page_script_test.js
// What the page decides by itself: the words for a run's end and for a
// page that cannot start, the program's options from the query, the scale
// the picture is drawn at, the keys it passes on, the pictures it copies
// into the canvas on the display's clock, the pause, the update notice,
// the wake lock. What needs a browser (fullscreen, loading the program, a
// new density, the events' phases) is the browser tests' (page_test.js).
"use strict";
const { loadPage, serviceWorkers, wakeLocks } = require("./lib/fake_page");

let failures = 0;
function check(ok, message) {
  if (!ok) {
    console.error("FAIL: " + message);
    failures++;
  }
}

// The words for a run's end: a run that went as asked, one that could not
// start, one that stopped on the way.
for (const { code, why, started, text } of [
  { code: 0, why: "", started: true, text: "the demo has ended" },
  { code: 0, why: "3000 frames", started: true, text: "the demo has ended: 3000 frames" },
  { code: 2, why: "a bad query", started: false, text: "the demo could not start: a bad query" },
  { code: 1, why: "", started: false, text: "the demo could not start: its program failed" },
  { code: 1, why: "out of memory", started: true, text: "the demo stopped: out of memory" },
  { code: 2, why: "", started: true, text: "the demo stopped: its program failed" },
]) {
  const { page, body, byId } = loadPage();
  if (started) page.presented(1);
  page.ended(code, why);
  const said = byId("status").textContent;
  check(said === text, `ended(${code}, '${why}')${started ? " after a frame" : ""}: '${said}', not '${text}'`);
  check(body.dataset.status === String(code) && body.dataset.message === why,
        `ended(${code}): status ${body.dataset.status}, message '${body.dataset.message}'`);
  check(byId("end").hidden && !byId("again").hidden, `ended(${code}): the end control still shown`);
  page.ended(0, "again");  // the first end stands
  check(byId("status").textContent === text && body.dataset.status === String(code), `ended twice: '${byId("status").textContent}'`);
}

// A page that cannot start says why, with status 2; ?simd= chooses the module.
for (const { href, webAssembly = true, message, simd } of [
  { href: "http://h/index.html", simd: "1" },
  { href: "http://h/index.html?simd=0", simd: "0" },
  { href: "http://h/index.html?simd=0&simd=1", simd: "1" },  // the last, as for every option
  { href: "http://h/index.html?simd=2", message: "?simd= is 0 or 1, not '2'" },
  { href: `http://h/index.html?simd=${"x".repeat(40)}`, message: `?simd= is 0 or 1, not '${"x".repeat(40)}'` },
  { href: `http://h/index.html?simd=${"x".repeat(41)}`, message: `?simd= is 0 or 1, not '${"x".repeat(40)}…'` },
  { href: "file:///home/me/site/index.html",
    message: "the page must come from a web server, not from a file: in its folder run " +
             "python3 -m http.server 8000, then open http://localhost:8000/" },
  { href: "http://h/index.html", webAssembly: false, message: "this browser runs no WebAssembly" },
]) {
  const { body } = loadPage({ href, webAssembly });
  if (message) {
    check(body.dataset.status === "2" && body.dataset.message === message,
          `${href}: status ${body.dataset.status}, '${body.dataset.message}', not '${message}'`);
  } else {
    check(body.dataset.status === undefined && body.dataset.simd === simd,
          `${href}: status ${body.dataset.status}, simd ${body.dataset.simd}, not ${simd}`);
  }
}

// The program's options from the query, in order, and no others.
{
  const { page } = loadPage({ href: "http://h/index.html?frames=52&simd=0&renderer=reference&memory=16&x=1" });
  const options = [0, 1, 2, 3].map(index => page.option(index));
  check(options.join(" ") === "--frames=52 --renderer=reference --memory=16 " && options[3] === null,
        `options: ${options.join(" ")}`);
}

// The scale: whole device pixels a pixel where they fit; where a screen's
// pixels are small, the room filled when whole ones would leave more than
// a quarter unused or cannot be placed exactly; smaller, smoothly, where
// not one fits. The picture centred on a device pixel.
for (const { dpr, stage, at, scale, exact, width, left, top } of [
  { dpr: 1, stage: [640, 480], scale: 1, exact: "1", width: "640px", left: "0px", top: "0px" },
  { dpr: 1, stage: [1300, 1000], scale: 2, exact: "1", width: "1280px", left: "10px", top: "20px" },
  { dpr: 1, stage: [1300, 500], scale: 1, exact: "1", width: "640px", left: "330px", top: "10px" },  // the height limits
  { dpr: 1, stage: [1300, 1000], at: [5, 7.5], scale: 2, exact: "1", width: "1280px", left: "10px", top: "20.5px" },
  { dpr: 2, stage: [1000, 320], scale: 1, exact: "1", width: "320px", left: "340px", top: "40px" },  // 3/4 used: whole
  { dpr: 1, stage: [1279, 959], scale: 1, exact: "1", width: "640px", left: "320px", top: "240px" },
  { dpr: 1, stage: [600, 480], scale: 0.9375, exact: "0", width: "600px", left: "0px", top: "15px" },
  { dpr: 2, stage: [640, 480], scale: 2, exact: "1", width: "640px", left: "0px", top: "0px" },
  { dpr: 2, stage: [500, 375], scale: 1.5625, exact: "0", width: "500px", left: "0px", top: "0px" },
  { dpr: 2, stage: [800, 600], scale: 2, exact: "1", width: "640px", left: "80px", top: "60px" },
  { dpr: 2, stage: [600, 450], scale: 1.875, exact: "0", width: "600px", left: "0px", top: "0px" },
  { dpr: 3, stage: [640, 480], scale: 3, exact: "1", width: "640px", left: "0px", top: "0px" },
  { dpr: 3, stage: [500, 400], scale: 2.34375, exact: "0", width: "500px", left: "0px", top: "13px" },
  { dpr: 1.5, stage: [640, 480], scale: 1, exact: "0", width: "426.6666666666667px", left: "106.66666666666667px",
    top: "80px" },
]) {
  const { body, byId } = loadPage({ dpr, stage, at });
  const view = byId("view");
  const height = `${parseFloat(width) * 3 / 4}px`;
  const name = `${stage.join(" x ")} at ${dpr}`;
  check(body.dataset.scale === String(scale) && body.dataset.exact === exact,
        `${name}: scale ${body.dataset.scale}, exact ${body.dataset.exact}; not ${scale}, ${exact}`);
  check(view.style.width === width && view.style.left === left && view.style.top === top,
        `${name}: ${view.style.width} at ${view.style.left}, ${view.style.top}; not ${width} at ${left}, ${top}`);
  check(view.style.height === height, `${name}: ${view.style.height} high, not ${height}`);
  check(view.classList.contains("smaller") === scale < 1 && view.classList.contains("placed"),
        `${name}: smaller is ${view.classList.contains("smaller")}, placed ${view.classList.contains("placed")}`);
}

// The keys: printable ones and those the program's table names go on,
// with Ctrl; Tab, Alt, Meta and the browser's function keys stay the
// browser's; at most 64 wait.
{
  const { page, byId } = loadPage();
  const view = byId("view");
  const typed = [];
  for (const [event, passed, prevent = passed !== null] of [
    [{ key: "F11" }, null, true],  // fullscreen, the browser's own not wanted
    [{ key: "a" }, "0a"],
    [{ key: "c", ctrlKey: true }, "1c"],
    [{ key: "Escape" }, "0Escape"],
    [{ key: "ArrowUp" }, null],  // not named yet
    [{ key: "Tab" }, null],
    [{ key: "F5" }, null],
    [{ key: "a", altKey: true }, null],
    [{ key: "a", metaKey: true }, null],
    [{ key: "é" }, "0é"],
  ]) {
    let prevented = false;
    view.fire("keydown", { ...event, preventDefault() { prevented = true; } });
    const got = page.nextKey();
    typed.push(got);
    check(got === passed && prevented === prevent, `${JSON.stringify(event)}: ${got}, prevented ${prevented}`);
  }
  page.keyNames("ArrowUp Escape Tab F1 F10 ");
  for (const key of ["Tab", "F1", "F10"]) view.fire("keydown", { key });
  view.fire("keydown", { key: "ArrowUp" });
  check(page.nextKey() === "0ArrowUp", "ArrowUp once named: not passed on, or Tab or F1 or F10 passed");
  byId("end").fire("click");
  check(page.nextKey() === "0Escape" && page.nextKey() === null && byId("status").textContent === "ending…",
        `the end control: not ESC, or '${byId("status").textContent}'`);
  // Tab or an arrow shows where the focus is; a pointer hides it again.
  const marked = () => document.body.classList.contains("keyboard");
  fire("keydown", { key: "a" });
  const afterA = marked();
  fire("keydown", { key: "ArrowLeft" });
  const afterArrow = marked();
  fire("pointerdown");
  check(!afterA && afterArrow && !marked(), `the focus shown: after a ${afterA}, an arrow ${afterArrow}, a pointer ${marked()}`);
  for (let k = 0; k < 70; k++) view.fire("keydown", { key: "x" });
  let waiting = 0;
  while (page.nextKey() !== null) waiting++;
  check(waiting === 64, `70 keys typed: ${waiting} waited`);
}

// Pictures: one of demo time 0 drawn at once, whole; one of a later time
// waits for the browser's frame it is due at (25 ms later), and then only
// its rectangle is copied, by rows or as one block; one here after it was
// due is counted late.
{
  const { page, body, byId, frame, clock } = loadPage();
  const view = byId("view");
  const W = 8, H = 6;
  const screen = fill => Uint8ClampedArray.from({ length: W * H * 4 }, (_, i) => fill(Math.floor(i / 4) % W, Math.floor(i / 4 / W)));
  const pixel = (x, y) => view.pixels[(y * W + x) * 4];
  page.draw(screen(() => 1), W, H, 0, 0, W, H, 0);
  check(view.width === W && view.height === H && view.pixels.every(v => v === 1), "at once: not the whole screen");
  clock(1000);
  page.draw(screen((x, y) => 10 + y * W + x), W, H, 2, 1, 3, 2, 1000);  // a rectangle, due at 1025
  frame(1024);
  check(pixel(2, 1) === 1, "a picture shown before it is due");
  frame(1025);
  for (let y = 0; y < H; y++)
    for (let x = 0; x < W; x++) {
      const inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      check(pixel(x, y) === (inside ? 10 + y * W + x : 1), `the rectangle: (${x}, ${y}) is ${pixel(x, y)}`);
    }
  check(body.dataset.late === undefined, `late: ${body.dataset.late}`);
  clock(1075);
  page.draw(screen(() => 50), W, H, 0, 0, 1, 1, 1050);  // here just as it is due: not late
  check(body.dataset.late === undefined, `a picture here as it is due: late ${body.dataset.late}`);
  clock(1100);
  page.draw(screen((x, y) => 100 + y), W, H, 0, 4, W, 2, 1050);  // whole rows, here after it was due
  check(body.dataset.late === "1", `a picture after it was due: late ${body.dataset.late}`);
  frame(1100);  // one picture a frame: the first due
  check(pixel(0, 0) === 50 && pixel(0, 4) === 1, "one frame: not the first picture due alone");
  frame(1117);
  check(pixel(0, 4) === 104 && pixel(7, 5) === 105 && pixel(7, 3) === 1 && pixel(2, 1) === 10 + W + 2 &&
        pixel(0, 0) === 50, "whole rows: not those rows alone");
  // An empty rectangle holds its frame and paints nothing.
  page.draw(screen(() => 70), W, H, 0, 0, 0, 0, 1150);
  frame(1175);
  check(pixel(0, 0) === 50, "an empty rectangle painted");
  // One drawn at once shows what waits first, then itself; a picture
  // waiting is not shown when the next one comes.
  page.draw(screen(() => 60), W, H, 0, 0, W, H, 1200);
  page.draw(screen(() => 61), W, H, 0, 0, W, H, 1210);
  check(pixel(0, 0) === 50, "a picture shown as the next one came");
  page.draw(screen(() => 62), W, H, 0, 0, W, H, 0);
  frame(2000);
  check(view.pixels.every(v => v === 62), "at once: a picture that waited shown after it");
  // A new size: what waits is shown first, the new screen at once.
  page.draw(screen(() => 7), W, H, 0, 0, W, H, 1200);
  page.draw(new Uint8ClampedArray(4 * 4 * 4).fill(9), 4, 4, 0, 0, 4, 4, 1300);
  frame(3000);
  check(view.width === 4 && view.pixels.every(v => v === 9), "a new size: not drawn at once, or what waited after it");
  for (const [w, h] of [[4, 3], [5, 3]]) {  // one side new is a new size too
    page.draw(new Uint8ClampedArray(w * h * 4).fill(w + h), w, h, 0, 0, w, h, 1400);
    check(view.width === w && view.height === h && view.pixels.every(v => v === w + h), `${w} x ${h}: not drawn at once`);
  }
}

// Hidden or out of view, the page pauses: the demo's clock stops, and goes
// on when the picture is seen again. A picture's lateness counts the pause.
{
  const { page, body, byId, clock, seen } = loadPage();
  let resumed = false;
  clock(2000);
  document.fire("visibilitychange");  // still visible
  check(!page.paused(), "visible: paused");
  document.visibilityState = "hidden";
  document.fire("visibilitychange");
  page.resumed().then(() => { resumed = true; });
  clock(2200);
  document.fire("visibilitychange");  // hidden still
  clock(2500);
  check(page.paused() && body.dataset.paused === "1" && page.pausedMs() === 500, `hidden: paused ${page.pausedMs()} ms`);
  document.visibilityState = "visible";
  document.fire("visibilitychange");
  clock(3000);
  check(!page.paused() && body.dataset.paused === undefined && page.pausedMs() === 500, `seen again: ${page.pausedMs()} ms`);
  setImmediate(() => check(resumed, "seen again: the run not resumed"));
  seen(true, false);  // the last word counts
  check(page.paused(), "out of view: not paused");
  clock(3100);
  seen(false, true);
  check(!page.paused() && page.pausedMs() === 600, `in view again: ${page.pausedMs()} ms paused`);
  const view = byId("view");
  page.draw(new Uint8ClampedArray(view.width * view.height * 4), view.width, view.height, 0, 0, 1, 1, 0);
  clock(3125);
  page.draw(new Uint8ClampedArray(view.width * view.height * 4), view.width, view.height, 0, 0, 1, 1, 2500);
  check(body.dataset.late === undefined, `due after the pauses: late ${body.dataset.late}`);
}

// The first frame, the progress of a run in virtual time, what loads, the
// run's end after frames: said in the status, noted in the body's data.
{
  const { page, body, byId, clock } = loadPage();
  const view = byId("view"), status = () => byId("status").textContent;
  check(document.activeElement === view && body.classList.contains("ready") && page.screen() === view,
        "a page of its own: the picture without the keys, or not ready");
  check(byId("stuck").removed && byId("full").hidden, "the script's note not removed, or fullscreen offered without it");
  page.loading("loading glorivant.js…");
  check(status() === "loading glorivant.js…", `loading: '${status()}'`);
  clock(1200);
  page.presented(1);
  check(status() === "running — ESC or end stops it" && body.dataset.firstFrame === "1200" && page.frames() === 1 &&
        body.dataset.wakeLock === "none", `the first frame: '${status()}', at ${body.dataset.firstFrame}, ` +
        `${page.frames()} frames, wake lock ${body.dataset.wakeLock}`);
  page.loading("starting…");
  clock(1300);
  page.presented(2);
  check(status() === "running — ESC or end stops it" && body.dataset.firstFrame === "1200" && page.frames() === 2,
        `the second frame: '${status()}', first at ${body.dataset.firstFrame}`);
  for (const [at, frame, said] of [[2000, 5, 5], [2999, 6, 5], [3000, 7, 7]]) {
    clock(at);
    page.progress(frame, 100);
    check(status() === `frame ${said} of 100 — ESC or end stops it` && body.dataset.progress === String(frame),
          `progress at ${at}: '${status()}', ${body.dataset.progress}`);
  }
  page.note("renderer", "vector");
  check(body.dataset.renderer === "vector", `note: ${body.dataset.renderer}`);
  clock(3500);
  page.ended(0, "");
  check(body.dataset.msAfterFirst === "2300" && body.classList.contains("over") && document.activeElement === byId("again"),
        `the end: ${body.dataset.msAfterFirst} ms after the first frame, focus on ${document.activeElement.id}`);
  page.loading("loading glorivant.wasm");
  check(status() === "the demo has ended", `loading after the end: '${status()}'`);
}
// A run in virtual time holds no wake lock; one frame and no more has no
// time after the first; in another page's frame the keys stay where that
// page put them, and the start control waits for a click.
{
  const { page, body, byId } = loadPage({ href: "http://h/index.html?frames=1", framed: true });
  const view = byId("view"), start = byId("start");
  check(document.activeElement !== view, "in a frame: the picture took the keys");
  let begun = 0;
  start.hidden = true;
  page.askStart(() => begun++);
  check(byId("status").textContent === "your system asks for less motion: start runs the demo" && !start.hidden &&
        body.dataset.waiting === "1", `ask to start: '${byId("status").textContent}'`);
  start.fire("click");
  start.fire("click");
  check(begun === 1 && start.hidden && body.dataset.waiting === undefined && document.activeElement === view,
        `started: ${begun} times, control ${start.hidden ? "hidden" : "shown"}, waiting ${body.dataset.waiting}`);
  page.loading("x");
  page.presented(1);
  check(body.dataset.wakeLock === undefined, `virtual time: wake lock ${body.dataset.wakeLock}`);
  document.activeElement = byId("end");
  page.ended(0, "");
  check(body.dataset.msAfterFirst === undefined, `one frame: ${body.dataset.msAfterFirst} ms after the first`);
  check(document.activeElement === byId("again"), "ended from the end control: the again control not focused");
  byId("again").fire("click");
  check(location.reloaded === 1, "again: the page not loaded again");
}
{
  const { page, byId } = loadPage({ framed: true });
  byId("again").focus = () => check(false, "ended, the focus elsewhere: the again control took it");
  page.ended(0, "");
}

// The update notice: the first frame registers sw.js; a worker of this
// folder that gives way to another is a new version, said at once; the
// first worker to take a page over, or one of a site above it, is not. A
// sandbox that will not say whether there are workers keeps nothing. (One
// page at a time: what the page does later uses the document of the time.)
const settled = () => new Promise(resolve => setImmediate(resolve));
async function updates() {
  for (const { name, href = "http://h/demo/index.html", controller, notice } of [
    { name: "a first visit", controller: null, notice: false },
    { name: "a new version", controller: { scriptURL: "http://h/demo/sw.js" }, notice: true },
    { name: "a site's worker above", controller: { scriptURL: "http://h/sw.js" }, notice: false },
  ]) {
    const workers = serviceWorkers(controller);
    const { page, body, byId, intervals } = loadPage({ href, navigator: { serviceWorker: workers } });
    const line = byId("update"), doc = document;
    line.hidden = true;
    page.presented(1);
    check(workers.registered.length === 1 && workers.registered[0][0] === "sw.js" &&
          workers.registered[0][1].updateViaCache === "none", `${name}: registered ${JSON.stringify(workers.registered)}`);
    workers.controller = { scriptURL: "http://h/demo/sw.js" };
    workers.fire("controllerchange");
    check(line.hidden === !notice && (body.dataset.update === "ready") === notice,
          `${name}: the notice ${line.hidden ? "hidden" : "shown"}, update ${body.dataset.update}`);
    workers.fire("controllerchange");  // and the next version after it
    check(!line.hidden, `${name}: a second version not said`);
    await settled();
    doc.visibilityState = "hidden";
    doc.fire("visibilitychange");
    const hidden = workers.registration.updates;
    doc.visibilityState = "visible";
    doc.fire("visibilitychange");
    check(hidden === 0 && workers.registration.updates === 1, `${name}: seen again, ${workers.registration.updates} looks`);
  check(intervals.length === 1 && intervals[0].ms === 3600 * 1000, `${name}: looks ${JSON.stringify(intervals)}`);
  intervals[0].callback();
  check(workers.registration.updates === 2, `${name}: an hour later, no look`);
    page.presented(2);
    check(workers.registered.length === 1, `${name}: registered again at the second frame`);
    byId("reload").fire("click");
    check(location.reloaded === 1, `${name}: the notice's reload does not reload`);
  }
  {
    const sandbox = { get serviceWorker() { throw new Error("SecurityError"); } };
    const { page } = loadPage({ navigator: sandbox });
    try {
      page.presented(1);
    } catch (error) {
      check(false, `a sandbox: ${error}`);
    }
    const workers = serviceWorkers(null);
    loadPage({ href: "file:///site/index.html", navigator: { serviceWorker: workers } }).page.presented(1);
    check(workers.registered.length === 0, "from a file: a worker registered");
  }
}

// The wake lock: taken at the first frame of a run in real time, taken
// again when the page is seen again after the browser gave it up, let go
// at the end; a refusal said. One asked for at the end is let go at once.
async function wake() {
  {
    const lock = wakeLocks();
    const { page, body } = loadPage({ navigator: { wakeLock: lock } });
    const doc = document;
    doc.fire("visibilitychange");  // before the first frame: none asked for
    await settled();
    check(lock.types.length === 0, "before the first frame: the wake lock asked for");
    page.presented(1);
    await settled();
    check(body.dataset.wakeLock === "held" && lock.types.join() === "screen", `the first frame: ${body.dataset.wakeLock}`);
    doc.fire("visibilitychange");  // seen still: the lock held is enough
    doc.visibilityState = "hidden";
    lock.locks[0].release();  // the browser's, as the page is hidden
    doc.fire("visibilitychange");
    await settled();
    check(body.dataset.wakeLock === "released" && lock.types.length === 1, `hidden: ${body.dataset.wakeLock}, ${lock.types.length} asked`);
    doc.visibilityState = "visible";
    doc.fire("visibilitychange");
    await settled();
    check(body.dataset.wakeLock === "held" && lock.types.length === 2, `seen again: ${body.dataset.wakeLock}, ${lock.types.length} asked`);
    page.ended(0, "");
    await settled();
    doc.fire("visibilitychange");
    await settled();
    check(body.dataset.wakeLock === "released" && lock.locks[1].released && lock.types.length === 2,
          `the end: ${body.dataset.wakeLock}, ${lock.types.length} asked`);
  }
  {
    const lock = wakeLocks();
    lock.refuse(true);
    const { page, body } = loadPage({ navigator: { wakeLock: lock } });
    page.presented(1);
    await settled();
    check(body.dataset.wakeLock === "refused", `refused: ${body.dataset.wakeLock}`);
  }
  {
    const lock = wakeLocks();
    const { page, body } = loadPage({ navigator: { wakeLock: lock } });
    page.presented(1);
    page.ended(0, "");  // before the lock came
    await settled();
    check(body.dataset.wakeLock === "released" && lock.locks[0].released, `ended first: ${body.dataset.wakeLock}`);
  }
}

updates().then(wake).then(settled).then(() => {
  if (failures) {
    console.error(`${failures} failures`);
    process.exitCode = 1;
  } else {
    console.log("the page's script: every case as asked");
  }
});
