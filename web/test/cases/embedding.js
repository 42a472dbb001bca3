// The page in another site's frames.
"use strict";
const { fail, sleep, ended } = require("../lib/common");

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

// In a sandboxed frame of another site: without allow-same-origin the
// page may not fetch its own program, and says what the host must allow
// (and nothing else fails on the way: no service worker is asked for);
// with it, the page runs.
async function sandboxed(engine, origin) {
  const host = origin.replace("127.0.0.1", "localhost");
  const inFrame = async expression => {
    const frame = engine.page.frames().find(frame => frame.url().endsWith("?sandboxed"));
    return frame ? frame.evaluate(expression).catch(() => undefined) : undefined;
  };
  const frameUntil = async (expression, seconds, what) => {
    for (const end = Date.now() + seconds * 1000; ;) {
      const value = await inFrame(expression);
      if (value) return value;
      if (Date.now() > end) throw new Error(`sandboxed: ${what}, not within ${seconds} s`);
      await sleep(100);
    }
  };
  await engine.goto(`${host}/sandbox.html?allow-scripts`);
  const end = await frameUntil(`document.body.dataset.status !== undefined &&
    ({ status: document.body.dataset.status, message: document.body.dataset.message,
       said: document.getElementById("status").textContent })`, 20, "the end");
  const expect = "the page's program did not load: the page is in a sandboxed frame without allow-same-origin, " +
                 "where it may not fetch its own program: the host page must give the frame " +
                 "sandbox=\"allow-scripts allow-same-origin\"";
  if (end.status !== "2" || end.message !== expect || end.said !== "the demo could not start: " + expect)
    fail(`sandboxed without allow-same-origin: ${JSON.stringify(end)}`);
  const blocked = engine.errors.splice(0).filter(error => !/CORS|Failed to load resource|Failed to fetch/.test(error));
  if (blocked.length) fail("sandboxed without allow-same-origin, other errors: " + blocked.join("; "));
  await engine.goto(`${host}/sandbox.html?allow-scripts%20allow-same-origin`);
  await frameUntil("typeof glorivantPage === 'object' && glorivantPage.frames() >= 10", 20, "ten frames");
  if (await inFrame("document.body.dataset.status") !== undefined) fail("sandboxed with allow-same-origin: the run ended");
  // A server that lets any origin fetch: the opaque origin runs too, past
  // its first frame, where the browser refuses it service workers.
  await engine.goto(`${host}/cors/sandbox.html?allow-scripts`);
  await frameUntil("typeof glorivantPage === 'object' && glorivantPage.frames() >= 10", 20, "ten frames, CORS allowed");
  const after = await inFrame("({ ...document.body.dataset })");
  if (after.status !== undefined) fail(`sandboxed, CORS allowed: the run ended ${JSON.stringify(after)}`);
  console.log(`sandboxed: without allow-same-origin "${end.said}"; with it, or from a server that allows ` +
              "any origin, the page runs");
}

module.exports = { embedded, sandboxed };
