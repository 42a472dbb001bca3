// page.js -- the page's side of the emulated PC (the canvas, the keys, the
// run's end; called from web_main.cpp) and the loading of its program.
"use strict";
// The page's side of the emulated PC: the canvas it draws on, the keys
// typed into its BIOS buffer, the run's end. Called from web_main.cpp.
const glorivantPage = (() => {
  // The canvas holds the emulated display, one pixel a pixel; the browser
  // scales it to the size fit() chooses as it puts the page together, so
  // a picture is one copy into the canvas and nothing more.
  const canvas = document.getElementById("view");
  const context = canvas.getContext("2d");
  const stage = document.getElementById("stage");
  const status = document.getElementById("status");
  const endButton = document.getElementById("end");
  const startButton = document.getElementById("start");
  const againButton = document.getElementById("again");
  const fullButton = document.getElementById("full");
  const keys = [];
  document.getElementById("stuck").remove();  // the script runs
  let frames = 0, firstShown = 0, over = false, progressSaid = -Infinity;
  // Tab or an arrow key: someone at the keyboard, who sees where the focus is.
  addEventListener("keydown", event => {
    if (/^(Tab|Arrow)/.test(event.key)) document.body.classList.add("keyboard");
  }, true);
  addEventListener("pointerdown", () => document.body.classList.remove("keyboard"), true);

  // As large as the stage allows, counted in device pixels: a whole number
  // of them per pixel keeps every pixel sharp and alike, where the canvas's
  // CSS size is a whole number of device pixels and its corner is put on
  // one. Where a screen's pixels are small (two or more to a CSS pixel, a
  // phone) the picture fills the room instead when the whole scale would
  // leave more than a quarter of it unused, or when no browser could place
  // it exactly (640 x 2 device pixels are 426.67 CSS pixels at a density
  // of 3): its pixels then differ by a device pixel, which nobody sees at
  // that density. Where not even one device pixel per pixel fits, the
  // picture is drawn smaller, smoothly, so the lettering stays legible.
  // The box is the display's, 640 x 480, whatever the canvas holds: the
  // 640 x 400 text screen the PC starts on fills it as a monitor's 4:3
  // would, and the picture never moves when the mode changes.
  const BOX_WIDTH = 640, BOX_HEIGHT = 480;
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const room = Math.min(stage.clientWidth * dpr / BOX_WIDTH, stage.clientHeight * dpr / BOX_HEIGHT);
    let scale = Math.floor(room);
    const exact = k => Number.isInteger(BOX_WIDTH * k / dpr) && Number.isInteger(BOX_HEIGHT * k / dpr);
    if (scale < 1 || (dpr >= 2 && (scale < 0.75 * room || !exact(scale)))) scale = room;
    const whole = Number.isInteger(scale);
    canvas.classList.toggle("smaller", scale < 1);
    const width = BOX_WIDTH * scale / dpr, height = BOX_HEIGHT * scale / dpr;
    const at = stage.getBoundingClientRect();
    const snap = (start, free) => {
      const centre = start + free / 2;
      return (Number.isInteger(dpr) ? Math.round(centre) : Math.round(centre * dpr) / dpr) - start;
    };
    canvas.style.width = width + "px";
    canvas.style.height = height + "px";
    canvas.style.left = snap(at.left, stage.clientWidth - width) + "px";
    canvas.style.top = snap(at.top, stage.clientHeight - height) + "px";
    document.body.dataset.scale = String(scale);
    document.body.dataset.exact = whole && exact(scale) && Number.isInteger(dpr) ? "1" : "0";
    canvas.classList.add("placed");
    watchDensity();
  }
  // A window moved to a screen of another density gets no resize event.
  let density = null;
  function watchDensity() {
    if (density) density.removeEventListener("change", fit);
    density = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    density.addEventListener("change", fit);
  }
  addEventListener("resize", fit);
  // The stage's box changes without a resize too: the bar wrapping onto
  // another line, a host page that sizes its frame.
  if (window.ResizeObserver) new ResizeObserver(() => fit()).observe(stage);

  // Fullscreen takes the whole page, so the status and the controls stay
  // in reach (a phone has no ESC key). Browsers without the API (an
  // iPhone's) show no button for it.
  const root = document.documentElement;
  const inFullscreen = () => document.fullscreenElement || document.webkitFullscreenElement;
  const orientation = window.screen.orientation;  // the display's, absent on some browsers
  // In a frame that was not allowed fullscreen, the control would do
  // nothing: it is not shown.
  const canFullscreen = !!(root.requestFullscreen || root.webkitRequestFullscreen) &&
                        (document.fullscreenEnabled || document.webkitFullscreenEnabled) === true;
  function leaveFullscreen() {
    if (!inFullscreen()) return;
    const leave = document.exitFullscreen || document.webkitExitFullscreen;
    Promise.resolve(leave.call(document)).catch(() => {});
  }
  // In fullscreen a phone turns the picture sideways where it may: the
  // picture is wider than high. A refusal (most desktops) changes nothing.
  function fullscreen() {
    if (inFullscreen()) leaveFullscreen();
    else if (canFullscreen)
      Promise.resolve((root.requestFullscreen || root.webkitRequestFullscreen).call(root))
        .then(() => orientation && orientation.lock && orientation.lock("landscape"))
        .catch(() => {});
  }
  fullButton.hidden = !canFullscreen;
  fullButton.addEventListener("click", fullscreen);
  canvas.addEventListener("dblclick", fullscreen);
  for (const change of ["fullscreenchange", "webkitfullscreenchange"])
    document.addEventListener(change, () => {
      fullButton.textContent = inFullscreen() ? "leave fullscreen" : "fullscreen";
      if (!inFullscreen() && orientation && orientation.unlock) {
        try { orientation.unlock(); } catch (error) { /* not locked */ }
      }
      fit();
    });

  // The screen stays on while the demo runs in real time (a phone would
  // dim it in the middle of a long watch): a wake lock from the first
  // frame to the end, taken again when the page is seen again (the browser
  // gives it up when the page is hidden). Refused or absent: nothing
  // changes. document.body.dataset.wakeLock says which.
  let wakeLock = null, wantWake = false;
  async function holdWake() {
    if (!wantWake || wakeLock || document.visibilityState !== "visible") return;
    if (!navigator.wakeLock) { document.body.dataset.wakeLock = "none"; return; }
    try {
      wakeLock = await navigator.wakeLock.request("screen");
      document.body.dataset.wakeLock = "held";
      wakeLock.addEventListener("release", () => {
        wakeLock = null;
        document.body.dataset.wakeLock = "released";
      });
      if (!wantWake) wakeLock.release();
    } catch (error) {
      document.body.dataset.wakeLock = "refused";
    }
  }
  function letWakeGo() {
    wantWake = false;
    if (wakeLock) wakeLock.release().catch(() => {});
  }
  document.addEventListener("visibilitychange", holdWake);

  // The display's pictures are shown on the display's clock, not the
  // emulator's (queue.js): each waits there, the rectangle that changed
  // since the one before copied out of the emulator's memory, until the
  // browser's frame it is due at.
  // Whole-screen images to copy the rectangles into, used again and again
  // (a new one for every picture would keep the collector busy).
  const spare = [];
  const pictures = glorivantQueue.create(picture => {
    if (!picture.w) return;
    context.putImageData(picture.image, 0, 0, picture.x, picture.y, picture.w, picture.h);
    spare.push(picture.image);
  });
  let frameAsked = false, late = 0;
  function onFrame(now) {
    frameAsked = false;
    if (pictures.frame(now)) askFrame();
  }
  function askFrame() {
    if (frameAsked || !pictures.waiting()) return;
    frameAsked = true;
    requestAnimationFrame(onFrame);
  }

  // Out of view (a page scrolled past the picture, a host page's frame
  // scrolled away) or hidden (another tab), the run pauses: the demo's
  // clock stops and it sleeps until the picture is seen again, then goes on
  // where it was.
  let outOfView = false;
  const resumers = [];
  function updatePause() {
    const pause = !over && (document.visibilityState === "hidden" || outOfView);
    if (pause && !pictures.paused()) {
      pictures.pause(performance.now());
      document.body.dataset.paused = "1";
    } else if (!pause && pictures.paused()) {
      pictures.resume(performance.now());
      delete document.body.dataset.paused;
      resumers.splice(0).forEach(resume => resume());
    }
  }
  document.addEventListener("visibilitychange", updatePause);
  if (window.IntersectionObserver)
    new IntersectionObserver(entries => {
      outOfView = !entries[entries.length - 1].isIntersecting;
      updatePause();
    }).observe(canvas);

  // Keys go to the program by the browser's names (KeyboardEvent.key),
  // and the program's own table (window/key_table.h, the window's too)
  // turns them into what the PC's BIOS buffers. It tells the page its
  // names when it starts; until then only ESC waits its turn. The
  // browser keeps its function keys (F5 reloads, F12 opens its tools);
  // F11 is fullscreen.
  let keyNames = new Set(["Escape"]);
  function type(name, ctrl) {
    if (keys.length < 64) keys.push((ctrl ? "1" : "0") + name);
  }
  // The demo has the keys while the picture has the focus; Tab moves it on
  // to the controls, as anywhere on a page.
  canvas.addEventListener("keydown", event => {
    if (event.key === "F11") { fullscreen(); event.preventDefault(); return; }
    if (event.altKey || event.metaKey || event.key === "Tab" || /^F[0-9]+$/.test(event.key)) return;
    if (!keyNames.has(event.key) && [...event.key].length !== 1) return;
    type(event.key, event.ctrlKey);
    event.preventDefault();
  });
  // The end control is ESC typed; until the module runs, the key waits.
  endButton.addEventListener("click", () => {
    type("Escape", false);
    status.textContent = "ending…";
  });
  againButton.addEventListener("click", () => location.reload());

  // A second visit runs from what this one kept, offline too (sw.js); the
  // worker is registered once the first frame is out, so it never slows
  // that down. A new version found while the page is open is said, and
  // the next load takes it. In a sandboxed frame the browser refuses even
  // to say whether it has service workers: the page then keeps nothing.
  function keepForLater() {
    let workers = null;
    try {
      workers = location.protocol !== "file:" && navigator.serviceWorker;
    } catch (error) { /* a sandbox's SecurityError */ }
    if (!workers) return;
    // A worker of this folder's own (not one of a site above it) that
    // gives way to another: a new version. The first to take the page
    // over is the version the page came with.
    const ours = new URL("sw.js", location.href).href;
    let before = workers.controller;
    workers.addEventListener("controllerchange", () => {
      const newer = before && before.scriptURL === ours;
      before = workers.controller;
      if (!newer) return;
      updateLine.hidden = false;
      document.body.dataset.update = "ready";
    });
    workers.register("sw.js", { updateViaCache: "none" })
      .then(registration => {
        // A page left open looks again now and then, and when it is seen again.
        setInterval(() => registration.update().catch(() => {}), 3600 * 1000);
        document.addEventListener("visibilitychange", () => {
          if (document.visibilityState === "visible") registration.update().catch(() => {});
        });
      })
      .catch(() => {});
  }
  const updateLine = document.getElementById("update");
  document.getElementById("reload").addEventListener("click", () => location.reload());

  return {
    // `rgba` is a view of the emulator's memory: only the changed rectangle
    // is copied out of it. `due`: the picture's time on the demo's clock
    // (performance.now() less the time paused), or 0 to show it at once
    // (a run in virtual time, the text screen).
    draw(rgba, width, height, x, y, w, h, due) {
      const resized = canvas.width !== width || canvas.height !== height;
      if (!due || resized) pictures.flush();
      if (resized) {
        canvas.width = width;
        canvas.height = height;
        spare.length = 0;
      }
      if (!due || resized) {
        if (w && h) context.putImageData(new ImageData(rgba, width, height), 0, 0, x, y, w, h);
        if (resized) fit();
        return;
      }
      let image = null;
      if (w && h) {
        image = spare.pop() || new ImageData(width, height);
        if (w === width) {  // whole rows: one block
          image.data.set(rgba.subarray(y * width * 4, (y + h) * width * 4), y * width * 4);
        } else {
          for (let row = y; row < y + h; row++) {
            const from = (row * width + x) * 4;
            image.data.set(rgba.subarray(from, from + w * 4), from);
          }
        }
      }
      // A picture here after it was due (the browser's timers later than
      // the allowance) can only be shown a frame late: counted, for whoever
      // measures the page (document.body.dataset.late).
      const now = performance.now();
      if (now > due + pictures.pausedMs(now) + pictures.LATE_MS) document.body.dataset.late = String(++late);
      pictures.add({ image, x, y, w: image ? w : 0, h: image ? h : 0 }, due);
      askFrame();
    },
    // The next key typed, "0" or "1" (Ctrl held) and the browser's name for
    // it; null when none waits.
    nextKey() { return keys.length ? keys.shift() : null; },
    // The names of the keys the program's table knows.
    keyNames(names) { keyNames = new Set(names.split(" ").filter(Boolean)); },
    held: null,  // the key page_key_size() took, for page_next_key
    // The time the run has been paused, in ms; whether it is now; a promise
    // of its going on.
    pausedMs() { return pictures.pausedMs(performance.now()); },
    paused() { return pictures.paused(); },
    resumed() { return pictures.paused() ? new Promise(resolve => resumers.push(resolve)) : Promise.resolve(); },
    presented(frame) {
      frames = frame;
      if (frame === 1) {
        status.textContent = "running — ESC or end stops it";
        keepForLater();
        wantWake = !new URLSearchParams(location.search).has("frames");  // real time only
        holdWake();
        firstShown = performance.now();
        document.body.dataset.firstFrame = String(firstShown);  // since the navigation
      }
    },
    // A run in virtual time, where it is: the status (a live region that a
    // screen reader reads out) at most once a second.
    progress(frame, of) {
      const now = performance.now();
      if (now - progressSaid >= 1000) {
        progressSaid = now;
        status.textContent = `frame ${frame} of ${of} — ESC or end stops it`;
      }
      document.body.dataset.progress = String(frame);
    },
    frames() { return frames; },
    // Until the program runs: what it is doing.
    loading(text) { if (!over && !frames) status.textContent = text; },
    // The start control, for a run that waits to be asked.
    askStart(begin) {
      status.textContent = "your system asks for less motion: start runs the demo";
      startButton.hidden = false;
      document.body.dataset.waiting = "1";
      startButton.addEventListener("click", () => {
        startButton.hidden = true;
        delete document.body.dataset.waiting;
        canvas.focus({ preventScroll: true });
        begin();
      }, { once: true });
    },
    // Entry `index` of the query's options of the program, "--name=value";
    // null after the last. (The page's own ?simd= is read below.)
    option(index) {
      const names = ["frames", "memory", "renderer"];
      const options = [...new URLSearchParams(location.search)].filter(([name]) => names.includes(name));
      return index < options.length ? `--${options[index][0]}=${options[index][1]}` : null;
    },
    // What the run chose, for whoever looks: document.body.dataset.renderer.
    note(key, value) { document.body.dataset[key] = value; },
    // The words for a run's end, said to whoever listens: a run that went
    // as asked, one that could not start (a bad query, a program that did
    // not load, too little memory), one that stopped on the way.
    endText(code, why) {
      if (code === 0) return "the demo has ended" + (why ? ": " + why : "");
      return (frames ? "the demo stopped: " : "the demo could not start: ") + (why || "its program failed");
    },
    ended(code, why) {
      if (over) return;
      over = true;
      updatePause();
      letWakeGo();
      pictures.flush();
      status.textContent = this.endText(code, why);
      document.body.classList.add("over");
      const keyboard = document.activeElement === canvas || document.activeElement === endButton;
      endButton.hidden = true;
      againButton.hidden = false;
      if (keyboard) againButton.focus({ preventScroll: true });
      leaveFullscreen();
      if (frames > 1) document.body.dataset.msAfterFirst = String(performance.now() - firstShown);
      document.body.dataset.message = why || "";
      document.body.dataset.status = String(code);
    },
    // The emulated display as drawn, for whoever reads it back.
    screen() { return canvas; },
    fit,
  };
})();
glorivantPage.fit();
document.body.classList.add("ready");
// The keys go to the picture from the start only on a page of its own: in
// another page's frame the focus stays where that page put it, and a click
// or a tap on the picture gives it the keys.
if (window.top === window) document.getElementById("view").focus({ preventScroll: true });

// The module: glorivant-simd.js where the browser runs WebAssembly SIMD (the
// field's vector renderer), else glorivant.js; ?simd=0 takes the second
// anyway. The test is a module of one function returning v128.const 0,
// which only a browser with SIMD takes for valid. A module that does not
// load gives way to the other; where neither does, the page says why.
(() => {
  const probe = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // "\0asm", version 1
                                0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // type: () -> v128
                                0x03, 0x02, 0x01, 0x00,                          // one function of it
                                0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c,        // code: v128.const
                                ...new Array(16).fill(0), 0x0b]);                //   0, end
  const query = new URLSearchParams(location.search);
  const echo = value => value.length > 40 ? value.slice(0, 40) + "…" : value;
  const asked = query.has("simd") ? query.getAll("simd").pop() : null;  // the last, as for every option
  if (asked !== null && asked !== "0" && asked !== "1") {
    glorivantPage.ended(2, `?simd= is 0 or 1, not '${echo(asked)}'`);
    return;
  }
  if (location.protocol === "file:") {
    glorivantPage.ended(2, "the page must come from a web server, not from a file: in its folder run " +
                           "python3 -m http.server 8000, then open http://localhost:8000/");
    return;
  }
  if (typeof WebAssembly !== "object") {
    glorivantPage.ended(2, "this browser runs no WebAssembly");
    return;
  }
  const simd = asked !== "0" && WebAssembly.validate(probe);
  const modules = simd ? ["glorivant-simd", "glorivant"] : ["glorivant"];
  const failures = [];
  let loading = "", timeout = 0, over = false;
  const say = text => glorivantPage.loading(text);
  // What the site's Content-Security-Policy refused, by the browser's word.
  const refused = [];
  document.addEventListener("securitypolicyviolation", event => refused.push(event));
  const policy = "the site's Content-Security-Policy";
  // Reasons that hold for either module: said at once, in the host's terms.
  class Blocked extends Error {}
  function blockedWhy(url, error) {
    const said = refused.find(event => event.blockedURI === url || event.blockedURI === new URL(url, location.href).href);
    if (said) return new Blocked(`${policy} does not allow ${url} (${said.effectiveDirective} must allow 'self')`);
    if (refused.some(event => event.blockedURI === "wasm-eval") ||
        /Content Security Policy|unsafe-eval/.test(String(error && error.message)))
      return new Blocked(`${policy} does not let WebAssembly compile (script-src must allow 'wasm-unsafe-eval')`);
    if (window.origin === "null")
      return new Blocked("the page is in a sandboxed frame without allow-same-origin, where it may not fetch its " +
                         "own program: the host page must give the frame sandbox=\"allow-scripts allow-same-origin\"");
    return null;
  }
  // Why a script did not load, asked of the server once more: not there,
  // or there but not served as a script (a server's nosniff then stops it).
  async function whyNot(url) {
    let why;
    try {
      const response = await fetch(url);
      if (!response.ok) why = response.status === 404 ? "not found" : `the server answers ${response.status}`;
      else why = `served as ${response.headers.get("Content-Type") || "no type"}, which the browser will not run ` +
                 "as a script (the server must send text/javascript)";
    } catch (error) {
      why = "the server cannot be reached";
    }
    return blockedWhy(url) || why;  // the policy's word has come by now
  }
  // The program's WebAssembly, fetched here rather than by the module, so
  // that its progress and its failure can be said; it comes down beside the
  // script rather than after it, and is compiled as it comes.
  async function compileProgram(file) {
    const response = await fetch(file).catch(error => { throw blockedWhy(file, error) || error; });
    if (!response.ok)
      throw new Error(response.status === 404 ? "not found" : `the server answers ${response.status}`);
    // A compressed answer's length is not the length of what it holds.
    const total = response.headers.get("Content-Encoding") ? 0 : Number(response.headers.get("Content-Length")) || 0;
    let got = 0;
    const counted = chunk => {
      got += chunk.length;
      say(`loading ${file}: ${Math.round(got / 1024)}` + (total ? ` of ${Math.round(total / 1024)} KB` : " KB"));
    };
    const compiled = async () => {
      if (!WebAssembly.compileStreaming || !response.body || !window.TransformStream) {
        const bytes = new Uint8Array(await response.arrayBuffer());
        counted(bytes);
        return WebAssembly.compile(bytes);
      }
      const body = response.body.pipeThrough(new TransformStream({
        transform(chunk, controller) { counted(chunk); controller.enqueue(chunk); },
      }));
      return WebAssembly.compileStreaming(new Response(body, { headers: { "Content-Type": "application/wasm" } }));
    };
    return compiled().catch(error => { throw blockedWhy(file, error) || error; });
  }
  function load(index) {
    const name = modules[index];
    const failed = why => {
      if (over) return;
      if (why instanceof Blocked) {  // the other module would meet the same
        over = true;
        clearTimeout(timeout);
        return glorivantPage.ended(2, "the page's program did not load: " + why.message);
      }
      failures.push(`${name}${why}`);
      if (index + 1 < modules.length) return load(index + 1);
      clearTimeout(timeout);
      glorivantPage.ended(2, "the page's program did not load (" + failures.join("; ") + ")");
    };
    document.body.dataset.simd = name === "glorivant-simd" ? "1" : "0";
    loading = name + ".js";
    say(`loading ${name}.js…`);
    const program = compileProgram(name + ".wasm");
    program.catch(() => {});  // said when the module asks for it
    const script = document.createElement("script");
    script.src = name + ".js";
    script.onerror = async () => {
      const why = await whyNot(name + ".js");
      failed(why instanceof Blocked ? why : `.js: ${why}`);
    };
    script.onload = () => {
      const create = window.createGlorivant;
      window.createGlorivant = undefined;  // the next module defines its own
      if (typeof create !== "function") return failed(".js: not a module of this page");
      // A fault of the program once it runs would otherwise go unseen.
      const quit = (code, thrown) => {
        if (thrown && thrown.name !== "ExitStatus")
          glorivantPage.ended(2, "the page's program failed: " + String(thrown && thrown.message || thrown));
        throw thrown;
      };
      const instantiateWasm = (imports, done) => {
        loading = name + ".wasm";
        program
          .then(module => WebAssembly.instantiate(module, imports).then(instance => ({ instance, module })))
          .then(({ instance, module }) => { clearTimeout(timeout); say("starting…"); done(instance, module); })
          .catch(error => failed(error instanceof Blocked ? error : `.wasm: ${String(error && error.message || error)}`));
        return {};
      };
      create({ quit, instantiateWasm }).catch(error => failed(`.js: ${String(error && error.message || error)}`));
    };
    document.body.appendChild(script);
  }
  function begin() {
    timeout = setTimeout(() => glorivantPage.ended(2, `the page's program did not load within 20 s ` +
                                                      `(still loading ${loading})`), 20000);
    load(0);
  }
  // Where the system asks for less motion, the demo waits to be started.
  if (matchMedia("(prefers-reduced-motion: reduce)").matches) glorivantPage.askStart(begin);
  else begin();
})();
