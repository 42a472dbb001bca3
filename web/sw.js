// sw.js -- the page's service worker: what a visit loads is kept, and a
// later visit runs from it, offline too (cache first). Its cache is named
// by the worker's scope and this build's files; a new build's worker
// fetches every file anew (past the browser's HTTP cache, which a server
// without Cache-Control lets keep old files as fresh), takes over, and
// drops the old cache of its own scope only: another build on the same
// site, in another folder, keeps its own.
"use strict";
const PREFIX = `glorivant ${self.registration.scope} `;
const CACHE = PREFIX + "@GLORIVANT_CACHE@";
const FILES = [@GLORIVANT_FILES@];

self.addEventListener("install", event => {
  event.waitUntil(caches.open(CACHE)
    .then(cache => cache.addAll(FILES.map(file => new Request(file, { cache: "reload" }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith(PREFIX) && name !== CACHE)
                                    .map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The page's own files from the cache, whatever the query (?frames=52 is
// the same page); everything else as the network answers.
self.addEventListener("fetch", event => {
  const url = new URL(event.request.url);
  if (event.request.method !== "GET" || url.origin !== location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then(cache => cache.match(event.request, { ignoreSearch: true }))
    .then(kept => kept || fetch(event.request)));
});
