// The web page in Debian's Chromium, headless, served from 127.0.0.1:
//   node page_test.js SITE_DIR GLORIVANT_BINARY WORKDIR
// ?frames=N leaves on the canvas exactly the native program's screen of
// frame N, with the SIMD module (which Chromium runs) and with the other
// (?simd=0); a real-time run presents 59.94 frames a second with either and
// ends on ESC with status 0; too little memory ends it with status 1 on the
// text screen; an unknown ?renderer= with status 2.
// GLORIVANT_WEB_BENCH=1 also times ?renderer=reference in real time, and
// 3000 frames in virtual time with each module and renderer (for
// BENCHMARKS.md; nothing is asserted of the times).
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const crypto = require("crypto");
const { execFileSync } = require("child_process");
const puppeteer = require("puppeteer-core");

const [site, native, work] = process.argv.slice(2);
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

function fail(message) {
  console.error("FAIL: " + message);
  process.exitCode = 1;
}

// A static server for the site folder, on a free port of the loopback.
function serve() {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, "http://127.0.0.1").pathname) || "index.html";
    const file = path.join(site, name);
    if (!fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// The native headless screen of frame N as RGBA bytes, through its palette.
function native_screen(frames) {
  const png = path.join(work, `frame${frames}.png`);
  execFileSync(native, ["--headless", "--frames", String(frames), "--screenshot", png]);
  return execFileSync("ffmpeg", ["-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgba", "-"],
                      { maxBuffer: 1 << 24 });
}

async function canvas_pixels(page) {
  const data = await page.evaluate(() => {
    const canvases = document.querySelectorAll("canvas");
    const c = canvases[0];
    const bytes = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let binary = "";
    for (let i = 0; i < bytes.length; i += 32768)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
    return { count: canvases.length, width: c.width, height: c.height, base64: btoa(binary) };
  });
  return { ...data, bytes: Buffer.from(data.base64, "base64") };
}

async function ended(page, seconds) {
  await page.waitForFunction(() => document.body.dataset.status !== undefined, { timeout: seconds * 1000 });
  return page.evaluate(() => document.body.dataset.status);
}

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-background-timer-throttling",
                "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"];
  if (process.getuid && process.getuid() === 0)
    args.push("--no-sandbox");  // Chromium will not start its sandbox as root
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true, args,
    userDataDir: fs.mkdtempSync(path.join(work, "profile-")),
  });
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on("pageerror", error => errors.push(String(error)));

    // Each module, what it runs, and the native screens.
    const modules = [{ query: "", simd: "1", renderer: "vector" }, { query: "&simd=0", simd: "0", renderer: "reference" }];
    for (const m of modules) {
      for (const frames of [1, 52, 141, 142, 377]) {
        await page.goto(`${url}?frames=${frames}${m.query}`);
        const status = await ended(page, 60);
        if (status !== "0") fail(`?frames=${frames}${m.query}: status ${status}`);
        const chosen = await page.evaluate(() => ({ ...document.body.dataset }));
        if (chosen.simd !== m.simd || chosen.renderer !== m.renderer)
          fail(`?frames=${frames}${m.query}: simd ${chosen.simd}, renderer ${chosen.renderer}`);
        const got = await canvas_pixels(page);
        const expect = native_screen(frames);
        if (got.count !== 1) fail(`${got.count} canvases on the page`);
        if (got.width !== 640 || got.height !== 480) fail(`?frames=${frames}: canvas ${got.width}x${got.height}`);
        else if (!got.bytes.equals(expect)) {
          let differ = 0;
          for (let i = 0; i < expect.length; i += 4)
            differ += got.bytes.readUInt32LE(i) !== expect.readUInt32LE(i);
          fail(`?frames=${frames}${m.query}: ${differ} pixels differ from the native screen`);
        }
      }
      console.log(`?frames=1, 52, 141, 142, 377${m.query} (simd ${m.simd}, ${m.renderer}): ` +
                  "the canvas is the native screen, pixel for pixel");
    }

    // Real time: 5 s of the page's own clock, then ESC; each module.
    const timed = ["", "?simd=0"];
    if (process.env.GLORIVANT_WEB_BENCH) timed.push("?renderer=reference");
    for (const query of timed) {
      await page.goto(url + query);
      await page.waitForFunction(() => glorivantPage.frames() >= 1, { timeout: 20000 });
      const before = await page.metrics();
      const pace = await page.evaluate(() => new Promise(resolve => {
        const f0 = glorivantPage.frames(), t0 = performance.now();
        setTimeout(() => resolve({ frames: glorivantPage.frames() - f0, seconds: (performance.now() - t0) / 1000 }),
                   5000);
      }));
      const after = await page.metrics();
      const rate = pace.frames / pace.seconds;
      const busy = (after.TaskDuration - before.TaskDuration) / pace.seconds;
      const renderer = await page.evaluate(() => document.body.dataset.renderer);
      console.log(`real time${query ? " " + query : ""} (${renderer}): ${pace.frames} frames in ` +
                  `${pace.seconds.toFixed(3)} s, ${rate.toFixed(3)} frames/s; ` +
                  `the page's main thread busy ${(100 * busy).toFixed(1)} % of the time`);
      if (Math.abs(pace.frames - 59.94 * pace.seconds) > 0.02 * 59.94 * pace.seconds)
        fail(`the page${query} presented ${pace.frames} frames in ${pace.seconds} s`);
      await page.keyboard.press("Escape");
      const status = await ended(page, 10);
      if (status !== "0") fail(`status after ESC${query}: ${status}`);
    }

    if (process.env.GLORIVANT_WEB_BENCH) {
      for (const query of ["", "&renderer=reference", "&simd=0"]) {
        const times = [];
        for (let k = 0; k < 3; k++) {
          await page.goto(`${url}?frames=3000${query}`);
          await ended(page, 120);
          times.push(Number(await page.evaluate(() => document.body.dataset.msAfterFirst)));
        }
        times.sort((a, b) => a - b);
        const renderer = await page.evaluate(() => document.body.dataset.renderer);
        console.log(`virtual time ?frames=3000${query} (${renderer}): median ${times[1].toFixed(0)} ms, ` +
                    `${(2999 / times[1] * 1000).toFixed(0)} frames/s (frames 2 .. 3000)`);
      }
    }

    await page.goto(`${url}?renderer=fast`);
    const unknown = await ended(page, 20);
    if (unknown !== "2") fail(`?renderer=fast: status ${unknown}`);

    // Too little memory for the frame: status 1, the text screen.
    await page.goto(`${url}?memory=200`);
    const nomem = await ended(page, 20);
    if (nomem !== "1") fail(`?memory=200: status ${nomem}`);
    const text = await canvas_pixels(page);
    if (text.width !== 640 || text.height !== 400) fail(`?memory=200: canvas ${text.width}x${text.height}`);
    let lit = 0;
    for (let i = 0; i < text.bytes.length; i += 4) lit += text.bytes[i] | text.bytes[i + 1] | text.bytes[i + 2];
    if (lit !== 0) fail("?memory=200: the text screen is not blank");
    console.log("ESC: status 0; ?memory=200: status 1 and the text screen; ?renderer=fast: status 2");
    if (errors.length) fail("errors on the page: " + errors.join("; "));
    if (process.env.GLORIVANT_WEB_SCREENSHOT) {
      await page.goto(`${url}?frames=52`);
      await ended(page, 30);
      await page.setViewport({ width: 1300, height: 1030 });
      await page.screenshot({ path: process.env.GLORIVANT_WEB_SCREENSHOT });
    }
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch(error => fail(String(error && error.stack || error)));
