// The site as a whole: one module or none, failures said, installable and
// offline.
"use strict";
const path = require("path");
const { run, fail, until, ended, expect_native } = require("../lib/common");
const fs = require("fs");
const { stalled, roots } = require("../lib/server");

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
  await engine.goto(`file://${path.resolve(run.site, "index.html")}`);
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

// A copy of the site in a folder of its own on the test's server, served
// as Python's http.server serves: three days old, no Cache-Control.
function copySite(folder) {
  const dir = path.join(run.work, `site-${folder}`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir);
  for (const name of fs.readdirSync(run.site).filter(name => !name.endsWith(".gz")))
    fs.copyFileSync(path.join(run.site, name), path.join(dir, name));
  roots.set(folder, { dir, since: Date.now() + 1 });
  return dir;
}

// What the service worker of a folder keeps: its caches, and whether the
// one there holds `marker` in index.html and in page.js.
const KEPT = (folder, marker) => `(async () => {
  const names = (await caches.keys()).filter(name => name.includes(location.origin + "/${folder}/ "));
  const cache = names.length === 1 ? await caches.open(names[0]) : null;
  const text = async file => {
    const kept = cache && await cache.match(location.origin + "/${folder}/" + file);
    return kept ? kept.text() : "";
  };
  return { names, all: await caches.keys(), html: (await text("index.html")).includes("${marker}"),
           script: (await text("page.js")).includes("${marker}") };
})()`;
const controlled = folder => `!!navigator.serviceWorker.controller &&
  navigator.serviceWorker.controller.scriptURL === location.origin + "/${folder}/sw.js"`;

// A new version on a server that lets the browser keep the old files as
// fresh: while the page is open its worker finds the new one (as its
// hourly look does), the page says so, and the next load runs it, every
// file of it new.
async function update(engine, origin) {
  const dir = copySite("update");
  const url = `${origin}/update/index.html?frames=1`;
  await engine.goto(url);
  await ended(engine, 30);
  await until(engine, controlled("update"), 20, "the first version's worker in control");
  if (await engine.run(`!document.getElementById("update").hidden`)) fail("update: a first visit says a new version is ready");
  const edit = (name, change) => fs.writeFileSync(path.join(dir, name), change(fs.readFileSync(path.join(dir, name), "utf8")));
  edit("index.html", text => text.replace("</body>", "<!-- version 2 -->\n</body>"));
  edit("page.js", text => text + "\n// version 2\n");
  edit("sw.js", text => text.replace(/const CACHE = PREFIX \+ "[^"]*"/, 'const CACHE = PREFIX + "version 2"'));
  await engine.run("navigator.serviceWorker.getRegistration().then(registration => registration.update()).then(() => true)");
  await until(engine, `document.body.dataset.update === "ready" && !document.getElementById("update").hidden`, 20,
              "the line saying a new version is ready");
  const line = await engine.run(`document.getElementById("update").textContent`);
  await engine.goto(url);
  await ended(engine, 30);
  const page = await engine.run(`document.documentElement.outerHTML.includes("version 2")`);
  const kept = await engine.run(KEPT("update", "version 2"));
  if (!page || kept.names.length !== 1 || !kept.html || !kept.script)
    fail(`update: the next load ${page ? "runs" : "does not run"} the new version; kept ${JSON.stringify(kept)}`);
  console.log(`update: "${line}" while the page is open; the next load runs the new files (${kept.names[0]})`);
}

// Two builds in two folders of one site keep each their own files.
async function scopes(engine, origin) {
  copySite("a");
  copySite("b");
  for (const folder of ["a", "b"]) {
    await engine.goto(`${origin}/${folder}/index.html?frames=1`);
    await ended(engine, 30);
    await until(engine, controlled(folder), 20, `the worker of /${folder}/ in control`);
  }
  const a = await engine.run(KEPT("a", "")), b = await engine.run(KEPT("b", ""));
  if (a.names.length !== 1 || b.names.length !== 1) fail(`two builds on one site: caches ${JSON.stringify(a.all)}`);
  console.log(`two builds on one site: each keeps its own (${a.all.length} caches)`);
}

// The whole suite runs under the site's own policy (lib/server.js); here a
// host's stricter one. No 'wasm-unsafe-eval': the page says so. No script
// at all: the page's own words, still there after 5 s, say what to allow.
async function policy(engine, origin) {
  const strict = "default-src 'self'; style-src 'self'";
  run.policies.nowasm = strict + "; script-src 'self'";
  run.policies.noscript = strict + "; script-src 'none'";
  await engine.goto(`${origin}/policy/nowasm/index.html`);
  const end = await ended(engine, 20);
  const expect = "the page's program did not load: the site's Content-Security-Policy does not let WebAssembly " +
                 "compile (script-src must allow 'wasm-unsafe-eval')";
  if (end.status !== "2" || end.message !== expect) fail(`a policy without 'wasm-unsafe-eval': ${JSON.stringify(end)}`);
  // The page's own scripts allowed by name, its program's not.
  const own = ["queue.js", "page.js"].map(name => `${origin}/policy/partial/${name}`).join(" ");
  run.policies.partial = `${strict}; script-src 'wasm-unsafe-eval' ${own}`;
  await engine.goto(`${origin}/policy/partial/index.html`);
  const partial = await ended(engine, 20);
  if (partial.message !== "the page's program did not load: the site's Content-Security-Policy does not allow " +
                          "glorivant-simd.js (script-src-elem must allow 'self')")
    fail(`a policy without the program's script: ${JSON.stringify(partial)}`);
  await engine.goto(`${origin}/policy/noscript/index.html`);
  const stuck = await until(engine, `document.getElementById("stuck").checkVisibility({ visibilityProperty: true }) &&
    document.getElementById("stuck").textContent`, 15, "the words of a page whose script is refused")
    .then(text => text.replace(/\s+/g, " "));
  if (!/script-src 'self'/.test(stuck)) fail(`a policy without scripts: "${stuck}"`);
  engine.errors.splice(0);  // the refusals asked for
  console.log(`a host's policy without 'wasm-unsafe-eval': "${end.message}"; without the program's script: ` +
              `"${partial.message}"; without scripts: "${stuck}"`);
}

module.exports = { modules, offline, update, scopes, policy };
