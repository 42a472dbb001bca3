// The engines, behind one small interface: goto(url), run(expression)
// for its JSON value, press(key) into the focused element, close().
"use strict";
const fs = require("fs");
const path = require("path");
const { spawn } = require("child_process");
const { run, sleep } = require("./common");

// A call to the browser that has no answer in this long fails, naming
// itself, rather than waiting for the test's own end.
const PROTOCOL_MS = 30000;

async function puppeteerEngine(browserName) {
  const puppeteer = require("puppeteer-core");
  const options = { headless: true, protocolTimeout: PROTOCOL_MS, userDataDir: fs.mkdtempSync(path.join(run.work, "profile-")) };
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
  page.setDefaultTimeout(PROTOCOL_MS);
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
  const log = fs.openSync(path.join(run.work, "webkit.log"), "a");
  const driver = spawn(process.env.WEBKIT_DRIVER || "WebKitWebDriver", [`--port=${port}`],
                       { stdio: ["ignore", log, log] });
  const call = async (method, where, body) => {
    const response = await fetch(`http://127.0.0.1:${port}${where}`, {
      method, headers: { "Content-Type": "application/json" }, body: body && JSON.stringify(body),
      signal: AbortSignal.timeout(PROTOCOL_MS),
    }).catch(error => { throw new Error(`WebDriver ${method} ${where}: ${error.message}`); });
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

module.exports = { puppeteerEngine, webkitEngine };
