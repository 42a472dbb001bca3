// The page audited by tools of the field, in Debian's Chromium:
//   node audit_test.js SITE_DIR WORKDIR [bench]
// Lighthouse on its mobile and desktop presets: accessibility, best
// practices and SEO score 100, the layout never shifts, nothing on the
// console; axe-core finds no violation on the page running, ended, and
// failed. With `bench` (bench/web_audit.sh) also the performance scores,
// the site sent plain and compressed, for BENCHMARKS.md: measured, not
// asserted. The site is served with its own headers (_headers).
"use strict";
const fs = require("fs");
const path = require("path");
const { run, fail, until, deadline } = require("./lib/common");
const { serve } = require("./lib/server");

[run.site, run.work] = process.argv.slice(2);
const benchmark = process.argv[4] === "bench";

async function browser() {
  const puppeteer = require("puppeteer-core");
  const args = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");  // Chromium will not start its sandbox as root
  return puppeteer.launch({ headless: true, args, protocolTimeout: 60000,
                            executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
                            userDataDir: fs.mkdtempSync(path.join(run.work, "profile-")) });
}

// One Lighthouse run in a browser of its own: its report.
async function lighthouse(url, preset, categories) {
  const { default: audit } = await import("lighthouse");
  const config = preset === "desktop" ? (await import("lighthouse/core/config/desktop-config.js")).default : undefined;
  const chromium = await browser();
  try {
    const page = await chromium.newPage();
    const result = await audit(url, { output: "json", logLevel: "error", onlyCategories: categories,
                                      onlyAudits: ["cumulative-layout-shift", "errors-in-console"] }, config, page);
    fs.writeFileSync(path.join(run.work, `lighthouse-${preset}.json`), result.report);
    return result.lhr;
  } finally {
    await chromium.close();
  }
}

// What fell short in a category: the audits that count and did not pass.
const shortOf = (lhr, category) => lhr.categories[category].auditRefs
  .filter(ref => ref.weight > 0 && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1)
  .map(ref => `${ref.id} (${lhr.audits[ref.id].title})`);

async function audits(url) {
  const categories = ["accessibility", "best-practices", "seo"];
  for (const preset of ["mobile", "desktop"]) {
    const lhr = await deadline(`Lighthouse, ${preset}`, 120, lighthouse(url, preset, categories));
    if (lhr.runtimeError) fail(`Lighthouse, ${preset}: ${lhr.runtimeError.message}`);
    const scores = categories.map(name => `${name} ${Math.round(lhr.categories[name].score * 100)}`);
    for (const name of categories)
      if (lhr.categories[name].score !== 1) fail(`Lighthouse, ${preset}: ${name} short of 100: ${shortOf(lhr, name).join("; ")}`);
    const shift = lhr.audits["cumulative-layout-shift"].numericValue;
    if (shift !== 0) fail(`Lighthouse, ${preset}: the layout shifts by ${shift}`);
    const said = lhr.audits["errors-in-console"];
    if (said.score !== 1) fail(`Lighthouse, ${preset}: on the console ${JSON.stringify(said.details && said.details.items)}`);
    console.log(`Lighthouse ${lhr.lighthouseVersion}, ${preset} (${lhr.environment.hostUserAgent.match(/Chrome\/[\d.]+/)}): ` +
                `${scores.join(", ")}; layout shift ${shift}; nothing on the console`);
  }
}

// axe-core's rules on the page as a visitor finds it: running, ended, and
// refusing a query.
async function axe(url) {
  const source = fs.readFileSync(require.resolve("axe-core/axe.min.js"), "utf8");
  const chromium = await browser();
  try {
    const page = await chromium.newPage();
    await page.setBypassCSP(true);  // axe's own script, not the page's
    const engine = { run: expression => page.evaluate(`(${expression})`) };
    const states = [
      ["running", "", "glorivantPage.frames() >= 10"],
      ["ended", "?frames=52", "document.body.dataset.status === '0'"],
      ["refusing a query", "?frames=abc", "document.body.dataset.status === '2'"],
    ];
    let version = "";
    for (const [label, query, ready] of states) {
      await page.goto(url + query);
      await until(engine, ready, 20, `axe: the page ${label}`);
      await page.evaluate(source);
      const found = await page.evaluate(`axe.run(document).then(r => ({ version: r.testEngine.version,
        violations: r.violations.map(v => v.id + " (" + v.impact + "): " + v.nodes.map(n => n.target.join(" ")).join(", ")) }))`);
      version = found.version;
      if (found.violations.length) fail(`axe-core, the page ${label}: ${found.violations.join("; ")}`);
    }
    console.log(`axe-core ${version}: no violations on the page running, ended and refusing a query`);
  } finally {
    await chromium.close();
  }
}

// The performance scores and what they are made of, plain and compressed.
async function bench(url) {
  for (const compressed of [false, true]) {
    run.compressed = compressed;
    for (const preset of ["mobile", "desktop"]) {
      const lhr = await deadline(`Lighthouse, ${preset}`, 180, lighthouse(url, preset, ["performance"]));
      const metric = id => lhr.audits[id].numericValue;
      console.log(`performance, ${preset}, ${compressed ? "compressed" : "plain"}: ` +
                  `${Math.round(lhr.categories.performance.score * 100)} (first contentful paint ` +
                  `${metric("first-contentful-paint").toFixed(0)} ms, largest ${metric("largest-contentful-paint").toFixed(0)} ms, ` +
                  `total blocking ${metric("total-blocking-time").toFixed(0)} ms, layout shift ${metric("cumulative-layout-shift")}, ` +
                  `speed index ${metric("speed-index").toFixed(0)} ms)`);
    }
  }
  run.compressed = false;
}

async function main() {
  fs.mkdirSync(run.work, { recursive: true });
  const server = await serve();
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  try {
    if (benchmark) await bench(url);
    else {
      await audits(url);
      await deadline("axe-core", 90, axe(url));
    }
  } finally {
    server.close();
  }
}

main().catch(error => fail(String(error && error.stack || error))).finally(() => process.exit());
