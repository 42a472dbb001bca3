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
// a site with one module or none, embedding and sandboxed frames, a new
// version arriving, two builds on one site, hosts' stricter policies, and
// not one error on the console. The site is served with its _headers.
// GLORIVANT_WEB_STEPS=NAME,... runs only the steps named (as the log
// names them). GLORIVANT_WEB_BENCH=1 also times ?renderer=reference in real time, and
// 3000 frames in virtual time with each module and renderer (for
// BENCHMARKS.md; nothing is asserted of the times).
// The cases are in cases/ by group; lib/ holds the server, the engines and
// what every case asks of the page. Each step has a deadline of its own,
// and one that passes fails the test naming the step.
"use strict";
const fs = require("fs");
const { run, fail, ended, deadline } = require("./lib/common");
const { serve } = require("./lib/server");
const { puppeteerEngine, webkitEngine } = require("./lib/engines");
const { screens, queries, long_run } = require("./cases/screens");
const { pace, bench } = require("./cases/pace");
const { VIEWPORTS, viewports, touch, keyboard, fullscreen, reducedMotion } = require("./cases/devices");
const { embedded, sandboxed } = require("./cases/embedding");
const { modules, offline, update, scopes, policy } = require("./cases/site");

[run.engineName, run.site, run.native, run.work] = process.argv.slice(2);
const { engineName, work } = run;

async function main() {
  fs.mkdirSync(work, { recursive: true });
  const server = await serve();
  const origin = `http://127.0.0.1:${server.address().port}`;
  const url = `${origin}/index.html`;
  let engine = await deadline("starting the browser", 60,
                              engineName === "webkit" ? webkitEngine() : puppeteerEngine(engineName));
  console.log(`engine: ${engine.version}`);
  // WebKitGTK's web process now and then dies at a navigation under Xvfb
  // (its driver: "session deleted because of page crash or hang"; about one
  // run in ten here, at any step): that step runs once more in a new
  // session, and the log says so. Any other failure, or a second crash,
  // fails the test.
  // GLORIVANT_WEB_STEPS="update,long run": only the steps named.
  const only = process.env.GLORIVANT_WEB_STEPS ? process.env.GLORIVANT_WEB_STEPS.split(",") : null;
  const step = async (name, seconds, check) => {
    if (only && !only.includes(name)) return;
    const t0 = Date.now();
    try {
      await deadline(name, seconds, check(engine));
    } catch (error) {
      if (engine.name !== "webkit" || !/page crash or hang/.test(String(error))) throw error;
      console.log(`WebKit's web process died (${String(error).split("\n")[0]}); the step again, in a new session`);
      await engine.close();
      engine = await deadline("starting the browser", 60, webkitEngine());
      await deadline(name, seconds, check(engine));
    }
    console.log(`  (step ${name}: ${((Date.now() - t0) / 1000).toFixed(1)} s)`);
  };
  const noErrors = () => {
    if (engine.errors.length) fail("errors on the page: " + engine.errors.join("; "));
    engine.errors.splice(0);
  };
  try {
    await step("screens", 120, engine => screens(engine, url));
    await step("real time", 90, engine => pace(engine, url, "", engineName === "webkit" ? 300 : 1200));
    if (engineName === "chromium") await step("real time ?simd=0", 60, engine => pace(engine, url, "?simd=0", 300));
    await step("queries", 90, engine => queries(engine, url));
    if (engineName === "chromium") {
      await step("viewports", 120, engine => viewports(engine, url, VIEWPORTS));
      await step("touch", 60, engine => touch(engine, url));
      await step("keyboard", 60, engine => keyboard(engine, url));
      await step("embedding", 60, engine => embedded(engine, origin));
      await step("sandboxed frames", 60, engine => sandboxed(engine, origin));
      await step("reduced motion", 30, engine => reducedMotion(engine, url));
      await step("offline", 60, engine => offline(engine, url));
      await step("update", 60, engine => update(engine, origin));
      await step("two builds on one site", 60, engine => scopes(engine, origin));
      await step("long run", 30, engine => long_run(engine, url));
      await step("fullscreen", 30, engine => fullscreen(engine, url));
      noErrors();
      await step("modules and failures", 90, engine => modules(engine, origin));
      await step("content security policy", 60, engine => policy(engine, origin));
      if (process.env.GLORIVANT_WEB_SCREENSHOT) {
        await engine.goto(`${url}?frames=52`);
        await ended(engine, 30);
        await engine.page.setViewport({ width: 1300, height: 1030 });
        await engine.page.screenshot({ path: process.env.GLORIVANT_WEB_SCREENSHOT });
      }
    } else {
      await step("long run", 30, engine => long_run(engine, url));
      if (engine.page) await step("viewports", 120, engine => viewports(engine, url, VIEWPORTS.filter(v => !v.isMobile)));
    }
    if (process.env.GLORIVANT_WEB_BENCH) await step("bench", 600, engine => bench(engine, url));
    noErrors();
  } finally {
    await deadline("closing the browser", 30, engine.close()).catch(error => fail(String(error)));
    server.close();
  }
}

main().catch(error => fail(String(error && error.stack || error))).finally(() => process.exit());
