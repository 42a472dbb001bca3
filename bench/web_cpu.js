// web_cpu.js -- how soon the web page shows its first frame and what the
// whole browser costs while it runs, in headless Chromium (software
// drawing) from a local server, each load in a fresh browser context
// (nothing cached):
//   node bench/web_cpu.js SITE_DIR|canvas|idle [LOADS [SECONDS]]
// Run with NODE_PATH=web/test/node_modules. For each load: the first frame
// after the navigation, unthrottled and on Lighthouse's desktop preset's
// network (40 ms, 10 Mbit/s); then the CPU of every process of the browser
// over SECONDS (default 10) of the run, in per cent of one core, by
// process and, for the busiest, by thread (from /proc).
// `canvas` and `idle` measure a page of a few lines in place of the site,
// the floor any page stands on: one that puts a new 640 x 480 picture into
// a canvas at every browser frame, and one whose frames do nothing.
"use strict";
const fs = require("fs");
const http = require("http");
const os = require("os");
const path = require("path");

const [site, loadsArg, secondsArg] = process.argv.slice(2);
const loads = Number(loadsArg || 5), seconds = Number(secondsArg || 10);
if (!site || !(loads >= 1) || !(seconds > 0)) {
  console.error("usage: node bench/web_cpu.js SITE_DIR|canvas|idle [LOADS [SECONDS]]");
  process.exit(2);
}
if (site !== "canvas" && site !== "idle" && !fs.existsSync(path.join(site, "index.html"))) {
  console.error(`web_cpu.js: no site in ${site} (build with emscripten first)`);
  process.exit(2);
}
const puppeteer = require("puppeteer-core");
const TYPES = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".wasm": "application/wasm",
                ".png": "image/png", ".webmanifest": "application/manifest+json" };
const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// The floor: `put` true, a new picture at each frame; false, none.
const floor = put => `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;background:#000"><canvas id="view" width="640" height="480"></canvas><script>
const context = document.getElementById("view").getContext("2d");
const image = new ImageData(640, 480);
let frame = 0;
function draw() {
  frame++;
  for (let i = 0; i < image.data.length; i += 4096) image.data[i] = frame;
  if (${put}) context.putImageData(image, 0, 0);
  requestAnimationFrame(draw);
}
requestAnimationFrame(draw);
document.body.dataset.firstFrame = String(performance.now());
</script></body></html>`;

function serve() {
  const server = http.createServer((request, response) => {
    if (site === "canvas" || site === "idle")
      return response.writeHead(200, { "Content-Type": "text/html" }).end(floor(site === "canvas"));
    const file = path.join(site, path.basename(new URL(request.url, "http://127.0.0.1").pathname) || "index.html");
    if (!fs.existsSync(file)) return response.writeHead(404).end();
    response.writeHead(200, { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// Every process under `pid` (itself included): its name (Chromium's
// --type, or "browser") and its threads' utime + stime, in ticks.
function processes(pid) {
  const all = new Map();
  const stat = file => {
    const text = fs.readFileSync(file, "utf8");
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    return { name: text.slice(text.indexOf("(") + 1, text.lastIndexOf(")")), parent: Number(fields[1]),
             ticks: Number(fields[11]) + Number(fields[12]) };
  };
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try { all.set(Number(entry), stat(`/proc/${entry}/stat`)); } catch (error) { /* gone */ }
  }
  const ours = new Map();
  for (const [p, info] of all) {
    let up = p;
    while (up > 1 && up !== pid) up = all.has(up) ? all.get(up).parent : 0;
    if (up !== pid) continue;
    let type = "browser";
    try {
      const match = /--type=([a-z-]+)/.exec(fs.readFileSync(`/proc/${p}/cmdline`, "utf8"));
      if (match) type = match[1];
    } catch (error) { /* gone */ }
    if (type === "utility" || type === "zygote") type = `${type} ${p}`;
    const threads = new Map();
    try {
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        try {
          const s = stat(`/proc/${p}/task/${t}/stat`);
          threads.set(`${s.name} ${t}`, s.ticks);
        } catch (error) { /* gone */ }
      }
    } catch (error) { /* gone */ }
    ours.set(`${type} ${p}`, { type, threads });
  }
  return ours;
}

function busy(before, after, wall) {
  const per = [];
  for (const [key, { type, threads }] of after) {
    const was = before.get(key);
    const list = [];
    for (const [name, ticks] of threads) list.push({ name, share: (ticks - (was && was.threads.get(name) || 0)) / 100 / wall });
    list.sort((a, b) => b.share - a.share);
    per.push({ type, share: list.reduce((sum, t) => sum + t.share, 0), threads: list });
  }
  per.sort((a, b) => b.share - a.share);
  return per;
}

async function firstFrame(browser, url, network) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  if (network) {
    const cdp = await page.target().createCDPSession();
    await cdp.send("Network.enable");
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 40, downloadThroughput: 10240e3 / 8, uploadThroughput: 10240e3 / 8 });
  }
  await page.goto(url);
  await page.waitForFunction("document.body.dataset.firstFrame !== undefined", { timeout: 60000, polling: 10 });
  const ms = await page.evaluate(() => Number(document.body.dataset.firstFrame));
  return { context, page, ms };
}

(async () => {
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const args = ["--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium", headless: true,
                                           args, userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), "cpu-")) });
  console.log(`${await browser.version()}, ${os.cpus()[0].model}, load ${os.loadavg().map(l => l.toFixed(2)).join(" ")}`);
  const pid = browser.process().pid;
  const plain = [], desktop = [], shares = [];
  for (let i = 0; i < loads; i++) {
    const d = await firstFrame(browser, url, true);
    desktop.push(d.ms);
    await d.context.close();
    const { context, ms } = await firstFrame(browser, url, false);
    plain.push(ms);
    await sleep(1000);
    const before = processes(pid), t0 = performance.now();
    await sleep(seconds * 1000);
    const per = busy(before, processes(pid), (performance.now() - t0) / 1000);
    const total = per.reduce((sum, p) => sum + p.share, 0);
    shares.push(total);
    const pct = x => (100 * x).toFixed(1);
    console.log(`load ${i + 1}: first frame ${ms.toFixed(0)} ms (desktop network ${d.ms.toFixed(0)} ms); ` +
                `the browser ${pct(total)} % of a core: ` +
                per.filter(p => p.share >= 0.002).map(p => `${p.type} ${pct(p.share)} (` +
                  p.threads.filter(t => t.share >= 0.002).slice(0, 4).map(t => `${t.name.replace(/ \d+$/, "")} ${pct(t.share)}`)
                    .join(", ") + ")").join("; "));
    await context.close();
  }
  const range = list => `${Math.min(...list).toFixed(0)}–${Math.max(...list).toFixed(0)}`;
  console.log(`first frame ${range(plain)} ms, on the desktop network ${range(desktop)} ms; ` +
              `the browser ${range(shares.map(s => 100 * s))} % of a core (${loads} loads, ${seconds} s each)`);
  await browser.close();
  server.close();
})().catch(error => {
  console.error(String(error && error.stack || error));
  process.exit(1);
});
