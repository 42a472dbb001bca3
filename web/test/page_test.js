// The web page in a browser engine, served from 127.0.0.1:
//   node page_test.js ENGINE SITE_DIR GLORIVANT_BINARY WORKDIR
// ENGINE is chromium or firefox (driven by puppeteer-core; Firefox through
// WebDriver BiDi) or webkit (WebKitGTK's MiniBrowser, driven by plain
// WebDriver calls to WebKitWebDriver; needs a display, e.g. Xvfb).
//
// In every engine: ?frames=N leaves on the canvas exactly the native
// program's screen of frame N, with the SIMD module and with the other
// (?simd=0); a real-time run presents 59.94 frames a second and ends on ESC
// with status 0; a bad query ends with status 2 and its reason, too little
// memory with status 1 and why. In Chromium also: a table of viewports
// (phones, a tablet, a desktop), touch only, keyboard only, a long run in
// virtual time that keeps the page answering, fullscreen left at the end,
// a site with one module or none, and not one error on the console.
// GLORIVANT_WEB_BENCH=1 also times ?renderer=reference in real time, and
// 3000 frames in virtual time with each module and renderer (for
// BENCHMARKS.md; nothing is asserted of the times).
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { execFileSync, spawn } = require("child_process");

const [engineName, site, native, work] = process.argv.slice(2);
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png",
                ".webmanifest": "application/manifest+json" };

function fail(message) {
  console.error(`FAIL (${engineName}): ${message}`);
  process.exitCode = 1;
}
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// Another site's page (the demo's origin is 127.0.0.1, this page's is
// localhost) that embeds the demo as the README says, after a field that
// takes the focus; a second frame, allowed fullscreen, runs 1 frame.
const embedPage = port => `<!doctype html><html><head><link rel="icon" href="data:,"></head>
<body style="margin:0"><input id="field" autofocus>
<iframe id="demo" src="http://127.0.0.1:${port}/index.html" width="660" height="560" title="glorivant"></iframe>
<iframe id="allowed" src="http://127.0.0.1:${port}/index.html?frames=1" width="660" height="560" allow="fullscreen"
  title="glorivant"></iframe><div style="height:4000px"></div></body></html>`;

// A static server for the site folder, on a free port of the loopback.
// Under /nosimd/ the SIMD module is missing, under /none/ both modules are:
// a site built with one module, or broken. Under /stall/ a .wasm is never
// answered (a server or a network that hangs).
const stalled = [];
function serve() {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const name = path.basename(url.pathname) || "index.html";
    if (url.pathname.startsWith("/stall/") && name.endsWith(".wasm")) {
      stalled.push(response);
      return;
    }
    const missing = (url.pathname.startsWith("/nosimd/") && name.startsWith("glorivant-simd")) ||
                    (url.pathname.startsWith("/none/") && /^glorivant.*\.js$/.test(name)) ||
                    (url.pathname.startsWith("/nowasm/") && name.endsWith(".wasm"));
    const plain = url.pathname.startsWith("/nosniff/") && name.endsWith(".js");  // a server's wrong type
    if (name === "embed.html") {  // another site's page with the demo in a frame
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end(embedPage(url.port || new URL(`http://${request.headers.host}`).port));
      return;
    }
    const file = path.join(site, name);
    if (missing || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, plain ? { "Content-Type": "text/plain", "X-Content-Type-Options": "nosniff" }
                                  : { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// An image file as RGBA bytes.
function rgba(file) {
  return execFileSync("ffmpeg", ["-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                      { maxBuffer: 1 << 26 });
}

// The native headless screen of frame N as RGBA bytes, through its palette.
const natives = new Map();
function native_screen(frames) {
  if (!natives.has(frames)) {
    const png = path.join(work, `frame${frames}.png`);
    execFileSync(native, ["--headless", "--frames", String(frames), "--screenshot", png]);
    natives.set(frames, rgba(png));
  }
  return natives.get(frames);
}

function differing(got, expect) {
  let differ = 0;
  for (let i = 0; i < expect.length; i += 4) differ += got.readUInt32LE(i) !== expect.readUInt32LE(i);
  return differ;
}

// ---- The engines, behind one small interface: goto(url), run(expression)
// for its JSON value, press(key) into the focused element, close().

async function puppeteerEngine(browserName) {
  const puppeteer = require("puppeteer-core");
  const options = { headless: true, userDataDir: fs.mkdtempSync(path.join(work, "profile-")) };
  if (browserName === "firefox") {
    Object.assign(options, { browser: "firefox", executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr" });
  } else {
    options.executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
    options.args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-background-timer-throttling",
                    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"];
    if (process.getuid && process.getuid() === 0)
      options.args.push("--no-sandbox");  // Chromium will not start its sandbox as root
  }
  const browser = await puppeteer.launch(options);
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", error => errors.push(String(error)));
  page.on("console", message => { if (message.type() === "error") errors.push("console: " + message.text()); });
  page.on("response", response => {
    if (response.status() >= 400) errors.push(`${response.status()} for ${response.url()}`);
  });
  return {
    name: browserName, version: await browser.version(), page, errors,
    goto: url => page.goto(url),
    run: expression => page.evaluate(`(${expression})`),
    press: key => page.keyboard.press(key),
    close: () => browser.close(),
  };
}

async function webkitEngine() {
  const port = 20000 + Math.floor(Math.random() * 20000);
  // What the driver and the browser say goes to a log in the work folder.
  const log = fs.openSync(path.join(work, "webkit.log"), "a");
  const driver = spawn(process.env.WEBKIT_DRIVER || "WebKitWebDriver", [`--port=${port}`],
                       { stdio: ["ignore", log, log] });
  const call = async (method, where, body) => {
    const response = await fetch(`http://127.0.0.1:${port}${where}`, {
      method, headers: { "Content-Type": "application/json" }, body: body && JSON.stringify(body),
    });
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${where}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  let session;
  for (let tries = 0; !session; tries++) {
    try {
      session = await call("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {
        binary: process.env.MINIBROWSER, args: ["--automation"] } } } });
    } catch (error) {
      if (tries > 50) throw error;
      await sleep(100);  // the driver is not listening yet
    }
  }
  const at = `/session/${session.sessionId}`;
  const KEYS = { Escape: "\uE00C", Enter: "\uE007", Tab: "\uE004" };
  return {
    name: "webkit", version: `${session.capabilities.browserName} ${session.capabilities.browserVersion}`,
    errors: [],
    goto: url => call("POST", `${at}/url`, { url }),
    run: expression => call("POST", `${at}/execute/sync`, { script: `return (${expression});`, args: [] }),
    press: key => call("POST", `${at}/actions`, { actions: [{ type: "key", id: "keyboard", actions: [
      { type: "keyDown", value: KEYS[key] }, { type: "keyUp", value: KEYS[key] }] }] }),
    close: async () => {
      await call("DELETE", at).catch(() => {});
      driver.kill();
    },
  };
}

// ---- What is asked of the page.

async function until(engine, expression, seconds, what) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    // A page being replaced (run again) answers nothing for a moment.
    const value = await engine.run(expression).catch(error => {
      if (/destroyed|navigat|detached/i.test(String(error))) return undefined;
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

// Real time: 5 s of the page's own clock, then ESC.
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
    let last = window.__pictures.painted;
    const tick = () => {
      counts.push(window.__pictures.painted - last);
      last = window.__pictures.painted;
      if (counts.length < ${vsyncs}) return requestAnimationFrame(tick);
      resolve({ counts, frames: glorivantPage.frames() - frames, seconds: (performance.now() - at) / 1000 });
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
  const lost = run.counts.reduce((sum, n) => sum + Math.max(0, n - 1), 0);
  const renderer = await engine.run("document.body.dataset.renderer");
  console.log(`real time${query ? " " + query : ""} (${renderer}): ${frames} frames in ${seconds.toFixed(3)} s, ` +
              `${(frames / seconds).toFixed(3)} frames/s${busy}; ${vsyncs} browser frames ` +
              `(${(vsyncs / seconds).toFixed(2)} Hz): a picture shown twice ${twice} times, ${lost} never shown`);
  if (Math.abs(frames - 59.94 * seconds) > 0.02 * 59.94 * seconds)
    fail(`the page${query} presented ${frames} frames in ${seconds} s`);
  // What the rates alone give (one a 16.7 s at 60 Hz), and two more (the
  // start of the count, and a timer's jitter where the rates cross).
  const allowed = Math.ceil(Math.abs(vsyncs / seconds - 59.94) * seconds) + 2;
  if (lost > 0 || twice > allowed)
    fail(`real time${query}: in ${vsyncs} browser frames a picture shown twice ${twice} times ` +
         `(at most ${allowed}), ${lost} never shown`);
  await engine.press("Escape");
  const end = await ended(engine, 10);
  if (end.status !== "0") fail(`status after ESC${query}: ${end.status}`);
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

// ---- Chromium's device emulation: viewports, touch, keyboard.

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
      const shot = path.join(work, `viewport-${viewport.width}x${viewport.height}.png`);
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

// In another page's frame: the focus stays where that page put it, the
// fullscreen control shows only in a frame allowed fullscreen, and the run
// pauses while the frame is scrolled out of view and goes on in step.
async function embedded(engine, origin) {
  await engine.page.setViewport({ width: 1000, height: 700 });
  await engine.goto(`${origin.replace("127.0.0.1", "localhost")}/embed.html`);
  const frameOf = query => engine.page.frames().find(frame => frame.url().endsWith(query));
  const inFrame = async (query, expression) => {
    for (let tries = 0; ; tries++) {
      const frame = frameOf(query);
      try {
        if (frame) return await frame.evaluate(expression);
      } catch (error) {
        if (tries > 100) throw error;  // the frame's page still loading
      }
      if (tries > 100) throw new Error(`embedded: no frame ${query} (${engine.page.frames().map(f => f.url())})`);
      await sleep(100);
    }
  };
  const frames = "typeof glorivantPage === 'object' ? glorivantPage.frames() : 0";
  for (let t = 0; (await inFrame("/index.html", frames)) < 10; t++) {
    if (t > 200) throw new Error("embedded: not ten frames in 20 s");
    await sleep(100);
  }
  if (await engine.run("document.activeElement.id") !== "field") fail("embedded: the demo took the focus from the page");
  await engine.page.keyboard.type("ok");
  if (await engine.run(`document.getElementById("field").value`) !== "ok") fail("embedded: the page's field lost its keys");
  const hidden = { demo: await inFrame("/index.html", `document.getElementById("full").hidden`),
                   allowed: await inFrame("?frames=1", `document.getElementById("full").hidden`) };
  if (!hidden.demo || hidden.allowed) fail(`embedded: the fullscreen control hidden ${JSON.stringify(hidden)}`);
  await engine.run("window.scrollTo(0, 2000)");
  for (let t = 0; (await inFrame("/index.html", "document.body.dataset.paused")) !== "1"; t++) {
    if (t > 50) throw new Error("embedded: no pause out of view within 5 s");
    await sleep(100);
  }
  const held = await inFrame("/index.html", frames);
  await sleep(1000);
  const still = await inFrame("/index.html", frames);
  if (still !== held) fail(`embedded: out of view, the run went on (${held} → ${still})`);
  await engine.run("window.scrollTo(0, 0)");
  for (let t = 0; (await inFrame("/index.html", "document.body.dataset.paused")) !== undefined; t++) {
    if (t > 50) throw new Error("embedded: the run did not go on in view within 5 s");
    await sleep(100);
  }
  const at = `({ frames: ${frames}, at: performance.now() })`;
  const from = await inFrame("/index.html", at);
  await sleep(2000);
  const to = await inFrame("/index.html", at);
  const rate = (to.frames - from.frames) / ((to.at - from.at) / 1000);
  if (Math.abs(rate - 59.94) > 3) fail(`embedded: after the pause ${rate.toFixed(1)} frames/s`);
  console.log(`embedded in another site's page: the page keeps its focus, fullscreen shown only where allowed; ` +
              `out of view the run holds at frame ${held}, then goes on at ${rate.toFixed(2)} frames/s`);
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

// A site with only the plain module falls back to it; with none, it says why.
async function modules(engine, origin) {
  const t0 = Date.now();
  await expect_native(engine, `${origin}/nosimd/index.html?frames=52`, 52, "a site without the SIMD module");
  if (await engine.run("document.body.dataset.simd") !== "0") fail("without the SIMD module: not the other one");
  engine.errors.splice(0);  // the 404s asked for
  const t1 = Date.now();
  await engine.goto(`${origin}/none/index.html`);
  const end = await ended(engine, 1);
  const t2 = Date.now();
  if (end.status !== "2" || !/did not load/.test(end.message)) fail(`a site without modules: ${JSON.stringify(end)}`);
  engine.errors.splice(0);
  // Each failure in its own words, naming the files.
  const notScript = "served as text/plain, which the browser will not run as a script (the server must send text/javascript)";
  const broken = [
    ["/none/", "the page's program did not load (glorivant-simd.js: not found; glorivant.js: not found)"],
    ["/nowasm/", "the page's program did not load (glorivant-simd.wasm: not found; glorivant.wasm: not found)"],
    ["/nosniff/", `the page's program did not load (glorivant-simd.js: ${notScript}; glorivant.js: ${notScript})`],
  ];
  for (const [folder, message] of broken) {
    await engine.goto(`${origin}${folder}index.html`);
    const said = await ended(engine, 5);
    if (said.status !== "2" || said.message !== message) fail(`a site ${folder}: ${JSON.stringify(said)}`);
    engine.errors.splice(0);
  }
  // A .wasm that never comes: after 20 s the page says which.
  await engine.goto(`${origin}/stall/index.html`);
  const stall = await ended(engine, 25);
  stalled.splice(0).forEach(response => response.destroy());
  if (stall.message !== "the page's program did not load within 20 s (still loading glorivant-simd.wasm)")
    fail(`a .wasm that never comes: ${JSON.stringify(stall)}`);
  engine.errors.splice(0);
  await engine.goto(`file://${path.resolve(site, "index.html")}`);
  const local = await ended(engine, 5);
  if (local.message !== "the page must come from a web server, not from a file: in its folder run " +
                       "python3 -m http.server 8000, then open http://localhost:8000/")
    fail(`the page from a file: ${JSON.stringify(local)}`);
  engine.errors.splice(0);
  console.log(`a site without the SIMD module runs the other (${t1 - t0} ms to frame 52); ` +
              `without either: "${end.message}" after ${t2 - t1} ms; a missing .wasm, a script ` +
              `served with the wrong type, a .wasm that never comes and the page opened as a file are said so`);
}

// Installable (Chromium's own check of the manifest and its icons), and a
// second visit runs offline from what the first kept.
async function offline(engine, url) {
  await engine.goto(`${url}?frames=52`);
  await ended(engine, 30);
  await engine.run("navigator.serviceWorker.ready.then(() => true)");
  await until(engine, "navigator.serviceWorker.controller !== null", 10, "the service worker in control");
  const cdp = await engine.page.target().createCDPSession();
  const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
  if (installabilityErrors.length) fail(`not installable: ${JSON.stringify(installabilityErrors)}`);
  const manifest = await engine.run(`fetch("glorivant.webmanifest").then(r => r.json())`);
  await engine.page.setOfflineMode(true);
  try {
    await expect_native(engine, `${url}?frames=142`, 142, "offline, after a first visit");
  } finally {
    await engine.page.setOfflineMode(false);
  }
  console.log(`installable (${manifest.icons.length} icons), and offline a second visit runs from the first's files`);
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

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const url = `${origin}/index.html`;
  let engine = engineName === "webkit" ? await webkitEngine() : await puppeteerEngine(engineName);
  console.log(`engine: ${engine.version}`);
  // WebKitGTK's web process now and then dies at a navigation under Xvfb
  // (its driver: "session deleted because of page crash or hang"; about one
  // run in ten here, at any step): that step runs once more in a new
  // session, and the log says so. Any other failure, or a second crash,
  // fails the test.
  const step = async check => {
    try {
      await check(engine);
    } catch (error) {
      if (engine.name !== "webkit" || !/page crash or hang/.test(String(error))) throw error;
      console.log(`WebKit's web process died (${String(error).split("\n")[0]}); the step again, in a new session`);
      await engine.close();
      engine = await webkitEngine();
      await check(engine);
    }
  };
  try {
    await step(engine => screens(engine, url));
    await step(engine => pace(engine, url, "", engineName === "webkit" ? 300 : 1200));
    if (engineName === "chromium") await pace(engine, url, "?simd=0", 300);
    await step(engine => queries(engine, url));
    if (engineName === "chromium") {
      await viewports(engine, url, VIEWPORTS);
      await touch(engine, url);
      await keyboard(engine, url);
      await embedded(engine, origin);
      await reducedMotion(engine, url);
      await offline(engine, url);
      await long_run(engine, url);
      await fullscreen(engine, url);
      if (engine.errors.length) fail("errors on the page: " + engine.errors.join("; "));
      await modules(engine, origin);
      if (process.env.GLORIVANT_WEB_SCREENSHOT) {
        await engine.goto(`${url}?frames=52`);
        await ended(engine, 30);
        await engine.page.setViewport({ width: 1300, height: 1030 });
        await engine.page.screenshot({ path: process.env.GLORIVANT_WEB_SCREENSHOT });
      }
    } else {
      await step(engine => long_run(engine, url));
      if (engine.page) await viewports(engine, url, VIEWPORTS.filter(viewport => !viewport.isMobile));
    }
    if (process.env.GLORIVANT_WEB_BENCH) await bench(engine, url);
    if (engine.errors.length) fail("errors on the page: " + engine.errors.join("; "));
  } finally {
    await engine.close();
    server.close();
  }
}

main().catch(error => fail(String(error && error.stack || error)));
