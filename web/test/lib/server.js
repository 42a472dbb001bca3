// The test's web server: the site on a free port of the loopback, each file
// sent with the headers the build wrote beside it (_headers: the policy
// under which the whole suite runs), and the odd sites the cases ask for.
"use strict";
const fs = require("fs");
const http = require("http");
const path = require("path");
const { run } = require("./common");

const TYPES = { ".html": "text/html", ".css": "text/css", ".js": "text/javascript", ".wasm": "application/wasm",
                ".png": "image/png", ".webmanifest": "application/manifest+json" };

// The _headers file: "/*" and the headers under it, indented.
function siteHeaders() {
  const headers = {};
  const text = fs.readFileSync(path.join(run.site, "_headers"), "utf8");
  for (const line of text.split("\n").filter(line => /^\s+\S/.test(line))) {
    const colon = line.indexOf(":");
    headers[line.slice(0, colon).trim()] = line.slice(colon + 1).trim();
  }
  if (!headers["Content-Security-Policy"]) throw new Error(`no Content-Security-Policy in ${run.site}/_headers`);
  return headers;
}

// Other sites' pages (the demo's origin is 127.0.0.1, theirs localhost),
// with no policy of their own. embed.html embeds the demo as docs/web.md
// says, after a field that takes the focus; a second frame, allowed
// fullscreen, runs 1 frame. sandbox.html frames it sandboxed, with the
// flags given in the query (sandbox.html?allow-scripts), from the same
// folder (/cors/sandbox.html frames /cors/index.html).
const embedPage = port => `<!doctype html><html><head><link rel="icon" href="data:,"></head>
<body style="margin:0"><input id="field" autofocus>
<iframe id="demo" src="http://127.0.0.1:${port}/index.html" width="660" height="560" title="glorivant"></iframe>
<iframe id="allowed" src="http://127.0.0.1:${port}/index.html?frames=1" width="660" height="560"
  allow="fullscreen; screen-wake-lock" title="glorivant"></iframe><div style="height:4000px"></div></body></html>`;
const sandboxPage = (port, flags, folder) => `<!doctype html><html><head><link rel="icon" href="data:,"></head>
<body><iframe src="http://127.0.0.1:${port}${folder}index.html?sandboxed" width="660" height="560" sandbox="${flags}"
  allow="fullscreen; screen-wake-lock" title="glorivant"></iframe></body></html>`;

// Folders that are sites of their own: the name, and where its files are
// ({ dir, since }: files not changed since `since` are three days old).
const roots = new Map();

// Under /nosimd/ the SIMD module is missing, under /none/ both modules are:
// a site built with one module, or broken. Under /stall/ a .wasm is never
// answered (a server or a network that hangs); /cors/ lets any origin
// fetch. Under /policy/NAME/ the
// site is sent with the policy run.policies[NAME] in place of its own.
// A folder of `roots` is served as Python's http.server would: no headers
// but Last-Modified (three days ago, or when the file was changed), and 304
// to a request that has it already.
const stalled = [];
function serve() {
  const headers = siteHeaders();
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const folder = url.pathname.split("/")[1];
    const name = url.pathname.endsWith("/") ? "index.html" : path.basename(url.pathname);
    const port = url.port || new URL(`http://${request.headers.host}`).port;
    if (url.pathname.startsWith("/stall/") && name.endsWith(".wasm")) {
      stalled.push(response);
      return;
    }
    if (name === "embed.html" || name === "sandbox.html") {
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end(name === "embed.html" ? embedPage(port) : sandboxPage(port, decodeURIComponent(url.search.slice(1)), path.dirname(url.pathname).replace(/\/?$/, "/")));
      return;
    }
    const missing = (folder === "nosimd" && name.startsWith("glorivant-simd")) ||
                    (folder === "none" && /^glorivant.*\.js$/.test(name)) ||
                    (folder === "nowasm" && name.endsWith(".wasm"));
    const plain = folder === "nosniff" && /^glorivant.*\.js$/.test(name);  // a server's wrong type
    const root = roots.get(folder);
    const file = path.join(root ? root.dir : run.site, name);
    if (missing || name.startsWith("_") || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    const type = { "Content-Type": TYPES[path.extname(file)] || "application/octet-stream" };
    // Under /cors/ any origin may fetch the files, an opaque one too.
    if (folder === "cors") type["Access-Control-Allow-Origin"] = "*";
    if (root) {
      const mtime = fs.statSync(file).mtimeMs;
      const modified = new Date(mtime > root.since ? mtime : Date.now() - 3 * 86400e3);
      modified.setMilliseconds(0);
      const since = Date.parse(request.headers["if-modified-since"] || "");
      if (since >= modified.getTime()) return response.writeHead(304).end();
      response.writeHead(200, { ...type, "Last-Modified": modified.toUTCString() });
    } else if (plain) {
      response.writeHead(200, { ...headers, "Content-Type": "text/plain", "X-Content-Type-Options": "nosniff" });
    } else {
      const policy = folder === "policy" && run.policies[url.pathname.split("/")[2]];
      // run.compressed: the .gz copy beside a file, as nginx's gzip_static sends it.
      const packed = run.compressed && /\bgzip\b/.test(request.headers["accept-encoding"] || "") &&
                     fs.existsSync(file + ".gz");
      response.writeHead(200, { ...headers, ...type, ...(policy ? { "Content-Security-Policy": policy } : {}),
                                ...(packed ? { "Content-Encoding": "gzip", Vary: "Accept-Encoding" } : {}) });
      fs.createReadStream(packed ? file + ".gz" : file).pipe(response);
      return;
    }
    fs.createReadStream(file).pipe(response);
  });
  return new Promise(resolve => server.listen(0, "127.0.0.1", () => resolve(server)));
}

module.exports = { serve, stalled, roots };
