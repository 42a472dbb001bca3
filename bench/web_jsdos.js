// The web page against the DOS build in js-dos, side by side in one
// Chromium (headless, software drawing), each loaded three times into a
// fresh browser context (nothing cached):
//   node bench/web_jsdos.js SITE_DIR DOS_FOLDER WORKDIR
// (needs `npm ci --prefix bench/web` for js-dos, `npm ci --prefix dos/test`
// for the pinned emulators it runs on, and `npm ci --prefix web/test` for
// puppeteer-core.)
//
// For each: the bytes the server sent before the first frame (the page,
// scripts, WebAssembly, the DOS program's bundle; workers' fetches
// included), the time from navigation to the first frame of the demo (the
// page's first presentation; in js-dos the first picture at 640x480, the
// demo's mode), and the CPU of the whole browser (every process of it, from
// /proc) over the 10 s after that, in per cent of one core, and over the
// 10 s from a second after it (the browser's own start of a new context
// left out, for either).
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { execFileSync } = require("child_process");

const root = path.resolve(__dirname, "..");
const puppeteer = require(path.join(root, "web/test/node_modules/puppeteer-core"));
const [site, dos, work] = process.argv.slice(2);
const JSDOS = path.join(root, "bench/web/node_modules/js-dos/dist");
const EMULATORS = path.join(root, "dos/test/node_modules/emulators/dist");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm", ".png": "image/png", ".jsdos": "application/zip" };
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// The js-dos page: the DOS program in a bundle (.jsdos: a zip with
// .jsdos/dosbox.conf), at 80,000 cycles, where DOSBox runs the demo at one
// frame per refresh.
const JSDOS_PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><link rel="stylesheet" href="js-dos.css"><script src="js-dos.js"></script></head>
<body style="margin:0;background:#000"><div id="dos" style="width:640px;height:480px"></div>
<script>
Dos(document.getElementById("dos"), { url: "glorivant.jsdos", pathPrefix: "/jsdos/emulators/", autoStart: true,
  kiosk: true, noCloud: true, onEvent(name, ci) {
    if (name !== "ci-ready") return;
    ci.events().onFrame(() => {
      if (!window.firstFrame && ci.width() === 640 && ci.height() === 480) window.firstFrame = performance.now();
    });
  } });
</script></body></html>`;

function bundle() {
  const folder = path.join(work, "bundle");
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(path.join(folder, ".jsdos"), { recursive: true });
  fs.copyFileSync(path.join(dos, "GLORIVAN.EXE"), path.join(folder, "GLORIVAN.EXE"));
  fs.writeFileSync(path.join(folder, ".jsdos", "dosbox.conf"),
                   "[sdl]\nautolock=false\n[dosbox]\nmachine=svga_s3\nmemsize=16\n[cpu]\ncore=auto\ncycles=fixed 80000\n" +
                   "[autoexec]\nmount c .\nc:\nGLORIVAN.EXE\n");
  const file = path.join(work, "glorivant.jsdos");
  fs.rmSync(file, { force: true });
  execFileSync("python3", ["-m", "zipfile", "-c", file, ".jsdos", "GLORIVAN.EXE"], { cwd: folder });
  return file;
}

// Serves the site at /, js-dos at /jsdos/, the emulators at
// /jsdos/emulators/; counts the bytes sent, with the time of each.
function serve(jsdos) {
  const sent = [];
  const server = http.createServer((request, response) => {
    const where = new URL(request.url, "http://127.0.0.1").pathname;
    let file = null;
    if (where === "/jsdos/" || where === "/jsdos/index.html") {
      response.writeHead(200, { "Content-Type": "text/html" }).end(JSDOS_PAGE);
      sent.push({ at: performance.now(), bytes: JSDOS_PAGE.length });
      return;
    }
    if (where === "/jsdos/glorivant.jsdos") file = jsdos;
    else if (where.startsWith("/jsdos/emulators/")) file = path.join(EMULATORS, path.basename(where));
    else if (where.startsWith("/jsdos/")) file = path.join(JSDOS, path.basename(where));
    else file = path.join(site, path.basename(where) || "index.html");
    if (!fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const body = fs.readFileSync(file);
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    response.end(body, () => sent.push({ at: performance.now(), bytes: body.length }));
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve({ server, sent })));
}

// utime + stime of every process under `pid`, in seconds.
function cpu_seconds(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      children.set(Number(entry), { parent: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) });
    } catch (error) { /* gone */ }
  }
  let ticks = 0;
  for (const [p, info] of children) {
    for (let up = p; up > 1; up = children.has(up) ? children.get(up).parent : 0)
      if (up === pid) { ticks += info.ticks; break; }
  }
  return ticks / 100;  // USER_HZ
}

async function measure(browser, served, url, first) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  served.sent.length = 0;
  const t0 = performance.now();
  await page.goto(url);
  await page.waitForFunction(first, { timeout: 60000, polling: 10 });
  const ms = await page.evaluate(first);
  const at = t0 + ms;
  const bytes = served.sent.filter(s => s.at <= at).reduce((sum, s) => sum + s.bytes, 0);
  const pid = browser.process().pid;
  const c0 = cpu_seconds(pid), w0 = performance.now();
  await sleep(1000);
  const c1 = cpu_seconds(pid), w1 = performance.now();
  await sleep(9000);
  const c10 = cpu_seconds(pid), w10 = performance.now();
  await sleep(1000);
  const c11 = cpu_seconds(pid), w11 = performance.now();
  await context.close();
  return { bytes, ms, busy: (c10 - c0) / ((w10 - w0) / 1000), running: (c11 - c1) / ((w11 - w1) / 1000) };
}

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const served = await serve(bundle());
  const origin = `http://127.0.0.1:${served.server.address().port}`;
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
                                           headless: true, args, userDataDir: fs.mkdtempSync(path.join(work, "profile-")) });
  console.log(`${await browser.version()}, ${require("os").cpus()[0].model}`);
  try {
    const pages = [
      { name: "the page", url: `${origin}/index.html`, first: "Number(document.body.dataset.firstFrame) || 0" },
      { name: "js-dos", url: `${origin}/jsdos/index.html`, first: "window.firstFrame || 0" },
    ];
    for (let round = 0; round < 3; round++)
      for (const p of pages) {
        const r = await measure(browser, served, p.url, p.first);
        console.log(`${p.name}: ${(r.bytes / 1024).toFixed(0)} KiB before the first frame, first frame at ` +
                    `${r.ms.toFixed(0)} ms, the browser ${(100 * r.busy).toFixed(0)} % of a core ` +
                    `(${(100 * r.running).toFixed(0)} % from a second after)`);
      }
  } finally {
    await browser.close();
    served.server.close();
  }
}

main().catch(error => { console.error(String(error && error.stack || error)); process.exitCode = 1; });
