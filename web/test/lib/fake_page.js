// Just enough of a browser for web/page.js to load in node, with no
// network, no timers and no frames but those a test runs by hand: the
// page's elements as plain objects (their listeners, dataset, classes),
// a canvas whose 2D context keeps its pixels, a location, a clock. Used by
// page_script_test.js. The page's own scripts run in this process's global
// scope (vm.runInThisContext), as a browser runs a page's scripts in one,
// inside one function, so that a test can load the page again.
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const WEB = path.join(__dirname, "..", "..");
const WASM = globalThis.WebAssembly;  // node's, taken away for a page without

function listeners() {
  const map = new Map();
  const remove = (type, listener) => map.set(type, (map.get(type) || []).filter(l => l !== listener));
  return {
    addEventListener(type, listener, options) {
      if (!map.has(type)) map.set(type, []);
      const once = options && options.once;
      const entry = once ? event => { remove(type, entry); listener(event); } : listener;
      map.get(type).push(entry);
    },
    removeEventListener: remove,
    fire(type, event = {}) {
      for (const listener of [...(map.get(type) || [])]) listener({ preventDefault() { this.prevented = true; }, ...event });
    },
  };
}

class ImageData {
  constructor(dataOrWidth, width, height) {
    if (typeof dataOrWidth === "number") [width, height, dataOrWidth] = [dataOrWidth, width, null];
    this.width = width;
    this.height = height;
    this.data = dataOrWidth || new Uint8ClampedArray(width * height * 4);
  }
}

// The canvas's pixels, as putImageData with a dirty rectangle writes them.
function context2d(canvas) {
  return {
    putImageData(image, dx, dy, x = 0, y = 0, w = image.width, h = image.height) {
      if (!(image instanceof ImageData)) throw new TypeError("putImageData: not an ImageData");
      for (let row = y; row < y + h; row++)
        for (let col = x; col < x + w; col++)
          for (let c = 0; c < 4; c++)
            canvas.pixels[((row + dy) * canvas.width + col + dx) * 4 + c] = image.data[(row * image.width + col) * 4 + c];
    },
  };
}

function element(id) {
  const classes = new Set();
  const self = {
    id, hidden: false, textContent: "", style: {}, dataset: {}, clientWidth: 0, clientHeight: 0,
    ...listeners(),
    classList: {
      add: name => classes.add(name),
      remove: name => classes.delete(name),
      contains: name => classes.has(name),
      toggle: (name, on) => (on ? classes.add(name) : classes.delete(name)),
    },
    remove() { self.removed = true; },
    focus() { fake.document.activeElement = self; },
    getBoundingClientRect: () => ({ left: 0, top: 0 }),
  };
  if (id === "view") {
    let width = 300, height = 150;
    Object.defineProperties(self, {
      width: { get: () => width, set: value => { width = value; self.pixels = new Uint8ClampedArray(width * height * 4); } },
      height: { get: () => height, set: value => { height = value; self.pixels = new Uint8ClampedArray(width * height * 4); } },
    });
    self.pixels = new Uint8ClampedArray(width * height * 4);
    const context = context2d(self);
    self.getContext = type => (type === "2d" ? context : null);
  }
  return self;
}

const fake = {};

// Loads queue.js and page.js as the page does, with the page's address
// `href` (its query read by the page) and `dpr` device pixels to a CSS
// pixel, its stage `stage` CSS pixels at `at`; `framed` in another page's
// frame; `navigator` the browser's (a service worker container). Returns glorivantPage, the elements by id, the browser's frames
// and the observers of the picture's view to run by hand.
function loadPage({ href = "http://127.0.0.1/index.html", dpr = 1, stage = [640, 480], at = [0, 0],
                    webAssembly = true, framed = false, navigator = {} } = {}) {
  const elements = new Map();
  const byId = id => {
    if (!elements.has(id)) elements.set(id, element(id));
    return elements.get(id);
  };
  const [width, height] = stage;
  Object.assign(byId("stage"), { clientWidth: width, clientHeight: height,
                                 getBoundingClientRect: () => ({ left: at[0], top: at[1] }) });
  const views = [];
  const url = new URL(href);
  let now = 1000;
  const frames = [], intervals = [];
  fake.document = {
    ...listeners(),
    body: element("body"),
    documentElement: {},
    visibilityState: "visible",
    activeElement: null,
    getElementById: byId,
    createElement: tag => element(tag),
  };
  Object.assign(globalThis, listeners(), {
    window: globalThis,
    top: framed ? {} : globalThis,
    IntersectionObserver: class { constructor(callback) { views.push(callback); } observe() {} },
    document: fake.document,
    devicePixelRatio: dpr,
    location: { href: url.href, search: url.search, protocol: url.protocol, reloaded: 0, reload() { this.reloaded++; } },
    matchMedia: () => ({ matches: false, addEventListener() {}, removeEventListener() {} }),
    requestAnimationFrame: callback => frames.push(callback),
    setTimeout: () => 0, clearTimeout() {}, setInterval: (callback, ms) => intervals.push({ callback, ms }),
    fetch: () => new Promise(() => {}),  // the program never comes
    ImageData,
  });
  Object.defineProperty(globalThis, "performance", { value: { now: () => now }, configurable: true, writable: true });
  Object.defineProperty(globalThis, "screen", { value: {}, configurable: true, writable: true });
  Object.defineProperty(globalThis, "navigator", { value: navigator, configurable: true, writable: true });
  Object.defineProperty(globalThis, "WebAssembly", { value: webAssembly ? WASM : undefined, configurable: true, writable: true });
  fake.document.body.appendChild = () => {};
  // In a function of its own, so that each load has its own constants.
  const source = ["queue.js", "page.js"].map(file => fs.readFileSync(path.join(WEB, file), "utf8")).join("\n");
  const page = vm.runInThisContext(`(function () {\n${source}\nreturn glorivantPage;\n})()`);
  return {
    page,
    body: fake.document.body,
    byId,
    intervals,  // { callback, ms } of each setInterval
    // The browser's frames: the clock set to `at`, each asked frame run.
    frame(at) {
      now = at;
      for (const callback of frames.splice(0)) callback(at);
    },
    clock(at) { now = at; },
    // The picture's view seen (true) or not, as the observer says it.
    seen(...intersecting) {
      for (const callback of views) callback(intersecting.map(isIntersecting => ({ isIntersecting })));
    },
  };
}

// A service worker container: `controller` the worker the page came with
// (its scriptURL), and what the page asked of it.
function serviceWorkers(controller) {
  const registration = { updates: 0, update() { this.updates++; return Promise.resolve(); } };
  return Object.assign(listeners(), {
    controller, registration, registered: [],
    register(file, options) {
      this.registered.push([file, options]);
      return Promise.resolve(registration);
    },
  });
}

// The screen's wake lock: the types asked for, the locks given out (or a
// refusal, after refuse(true)); a lock's release() says so to its
// listeners, as when the browser takes one back.
function wakeLocks() {
  const locks = [];
  let refuse = false;
  return {
    locks, types: [],
    refuse(on) { refuse = on; },
    request(type) {
      this.types.push(type);
      if (refuse) return Promise.reject(new Error("NotAllowedError"));
      const lock = Object.assign(listeners(), {
        released: false,
        release() {
          if (!lock.released) {
            lock.released = true;
            lock.fire("release");
          }
          return Promise.resolve();
        },
      });
      locks.push(lock);
      return Promise.resolve(lock);
    },
  };
}

module.exports = { loadPage, serviceWorkers, wakeLocks };
