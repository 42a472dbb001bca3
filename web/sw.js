// sw.js -- the page's service worker: what a visit loads is kept, and a
// later visit runs from it, offline too (cache first). Its cache is named
// by this build's files; a new build's worker takes over and drops the old.
"use strict";
const CACHE = "@GLORIVANT_CACHE@";
const FILES = [@GLORIVANT_FILES@];

self.addEventListener("install", event => {
  event.waitUntil(caches.open(CACHE).then(cache => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith("glorivant-") && name !== CACHE)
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
