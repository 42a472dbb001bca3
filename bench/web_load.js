// web_load.js -- how soon the web page is in, says something and shows its first
// frame on a slow network and a slow CPU, in headless Chromium: DevTools'
// "slow 4G" (150 ms, 1.6 Mbit/s down, 750 kbit/s up) and 4x CPU throttling,
// a fresh profile each time (nothing cached), the median of five loads.
//   node bench/web_load.js SITE_DIR [gzip]
// With "gzip" the server sends each file's .gz copy (Content-Encoding:
// gzip), as a server set up for the site would. Run with
// NODE_PATH=web/test/node_modules.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");

const [site, mode] = process.argv.slice(2);
const gzip = mode === "gzip";
const TYPES = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png",
                ".webmanifest": "application/manifest+json" };

function serve() {
  const server = http.createServer((request, response) => {
    const file = path.join(site, path.basename(new URL(request.url, "http://127.0.0.1").pathname) || "index.html");
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    const packed = gzip && fs.existsSync(file + ".gz");
    const headers = { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" };
    if (packed) headers["Content-Encoding"] = "gzip";
    response.writeHead(200, headers);
    fs.createReadStream(packed ? file + ".gz" : file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

async function once(port) {
  const browser = await puppeteer.launch({
    headless: true, executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), "load-")),
    args: ["--disable-gpu", "--no-first-run", ...(process.getuid && process.getuid() === 0 ? ["--no-sandbox"] : [])],
  });
  const page = await browser.newPage();
  const cdp = await page.target().createCDPSession();
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions",
                 { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 });
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
  // The bytes over the wire until the first frame is seen.
  let bytes = 0, counting = true;
  cdp.on("Network.loadingFinished", event => { if (counting) bytes += event.encodedDataLength; });
  // The first words the page says after its own "starting…", and when.
  await page.evaluateOnNewDocument(() => {
    addEventListener("DOMContentLoaded", () => {
      const status = document.getElementById("status");
      new MutationObserver(() => {
        if (!document.body.dataset.firstWords) document.body.dataset.firstWords = String(performance.now());
      }).observe(status, { childList: true, characterData: true, subtree: true });
    });
  });
  await page.goto(`http://127.0.0.1:${port}/index.html`);
  await page.waitForFunction("document.body.dataset.firstFrame !== undefined", { timeout: 60000, polling: 20 });
  counting = false;
  const times = await page.evaluate(() => ({
    html: performance.getEntriesByType("navigation")[0].responseEnd,
    paint: (performance.getEntriesByName("first-contentful-paint")[0] || { startTime: NaN }).startTime,
    words: Number(document.body.dataset.firstWords), frame: Number(document.body.dataset.firstFrame) }));
  await browser.close();
  return { ...times, bytes };
}

(async () => {
  const server = await serve();
  const runs = [];
  for (let i = 0; i < 5; i++) runs.push(await once(server.address().port));
  server.close();
  const median = key => runs.map(r => r[key]).sort((a, b) => a - b)[2];
  console.log(`slow 4G and 4x CPU${gzip ? ", served compressed" : ""}: page in ${median("html").toFixed(0)} ms, ` +
              `first paint ${median("paint").toFixed(0)} ms, first words ${median("words").toFixed(0)} ms, ` +
              `first frame ${median("frame").toFixed(0)} ms, ${(median("bytes") / 1024).toFixed(0)} KiB over the wire ` +
              `(median of ${runs.length})`);
})().catch(error => {
  console.error(String(error));
  process.exit(1);
});
