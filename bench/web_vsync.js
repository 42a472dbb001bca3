// web_vsync.js -- what the web page shows, vsync by vsync, in a headless
// browser: each picture the page paints into its canvas (one
// putImageData a picture) is counted against the browser's frames. A frame
// with no new picture shows the one before again; a frame with k of them
// shows the last, and k - 1 are never shown. Also how busy the main thread
// is: the page's canvas calls, and (Chromium) all its tasks.
//   node bench/web_vsync.js chromium|firefox SITE_DIR [VSYNCS [CPU_SLOWDOWN]]
// Run with NODE_PATH=web/test/node_modules. CPU_SLOWDOWN (Chromium only)
// is DevTools' CPU throttling: 4 makes the page's CPU four times slower.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [engine, site, vsyncsArg, slowdownArg] = process.argv.slice(2);
const vsyncs = Number(vsyncsArg || 2000), slowdown = Number(slowdownArg || 1);
const TYPES = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png" };

function serve() {
  const server = http.createServer((request, response) => {
    const file = path.join(site, path.basename(new URL(request.url, "http://127.0.0.1").pathname) || "index.html");
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// In the page before its script: the count of pictures painted, and the
// time spent in the canvas calls.
const HOOK = `(() => {
  const state = window.__vsync = { painted: 0, busy: 0 };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    state.painted++;
    const t = performance.now();
    put.apply(this, args);
    state.busy += performance.now() - t;
  };
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const t = performance.now();
    draw.apply(this, args);
    state.busy += performance.now() - t;
  };
})()`;

(async () => {
  const server = await serve();
  const options = { headless: true, userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), "vsync-")) };
  if (engine === "firefox") {
    Object.assign(options, { browser: "firefox", executablePath: process.env.FIREFOX || "/usr/bin/firefox-esr" });
  } else {
    options.executablePath = process.env.CHROMIUM || "/usr/bin/chromium";
    options.args = ["--disable-gpu", "--no-first-run", "--disable-background-timer-throttling",
                    "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"];
    if (process.getuid && process.getuid() === 0) options.args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch(options);
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(HOOK);
  // Chromium's own count of the main thread's busy time (TaskDuration).
  const cdp = engine === "firefox" ? null : await page.target().createCDPSession();
  if (cdp) await cdp.send("Performance.enable");
  if (cdp && slowdown > 1) await cdp.send("Emulation.setCPUThrottlingRate", { rate: slowdown });
  const taskSeconds = async () => {
    if (!cdp) return NaN;
    const { metrics } = await cdp.send("Performance.getMetrics");
    return metrics.find(m => m.name === "TaskDuration").value;
  };
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction("glorivantPage.frames() >= 120", { timeout: 60000, polling: 100 });
  const tasks0 = await taskSeconds();
  const result = await page.evaluate(vsyncs => new Promise(resolve => {
    const counts = [];
    let last = window.__vsync.painted, busy0 = window.__vsync.busy, t0 = performance.now(), frames0 = glorivantPage.frames();
    const tick = () => {
      const now = window.__vsync.painted;
      counts.push(now - last);
      last = now;
      if (counts.length < vsyncs) return requestAnimationFrame(tick);
      const seconds = (performance.now() - t0) / 1000;
      resolve({ counts, seconds, busy: window.__vsync.busy - busy0, frames: glorivantPage.frames() - frames0 });
    };
    requestAnimationFrame(tick);
  }), vsyncs);
  const tasks = await taskSeconds() - tasks0;
  const twice = result.counts.filter(n => n === 0).length;
  const lost = result.counts.reduce((sum, n) => sum + Math.max(0, n - 1), 0);
  const worst = Math.max(...result.counts);
  console.log(`${engine} ${await browser.version()}, CPU ${slowdown}x: ${vsyncs} vsyncs in ` +
              `${result.seconds.toFixed(1)} s (${(vsyncs / result.seconds).toFixed(2)} Hz), ` +
              `${result.frames} demo frames; shown twice ${twice}, never shown ${lost} ` +
              `(at most ${Math.max(0, worst - 1)} in one vsync); canvas calls ${(100 * result.busy / 1000 / result.seconds).toFixed(1)} % of the main thread` +
              (cdp ? `, all its tasks ${(100 * tasks / result.seconds).toFixed(1)} %` : ""));
  await browser.close();
  server.close();
})().catch(error => {
  console.error(String(error));
  process.exit(1);
});
