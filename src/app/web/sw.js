// The page's service worker: this build's files kept in a cache named after the build, so that the game
// starts and plays without the network. The build writes the version and the file list below.
// A new build is fetched whole into its own cache before it takes over; until then (and when any of its
// files cannot be fetched) the old cache goes on serving. Requests for anything else (the publisher's
// service: ads, promotion, the daily board, duels) go to the network as if there were no worker, are never
// kept, and fail offline as they would.
"use strict";
const VERSION = "@TOPBINS_PAGE_VERSION@";
const CACHE = "topbins-" + VERSION;
const FILES = [@TOPBINS_PAGE_FILES@];
const PAGE = new URL("./", self.location).href;
const KEPT = new Set(FILES.map(function (f) { return new URL(f, self.location).href; }));

self.addEventListener("install", function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // All or nothing: addAll stores none of them when one fails. From the network, not the HTTP cache.
    return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: "reload" }); }));
  }).catch(function (err) {
    return caches.delete(CACHE).then(function () { throw err; });
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener("activate", function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.indexOf("topbins-") === 0 && n !== CACHE; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener("fetch", function (event) {
  const req = event.request;
  if (req.method !== "GET") return;
  const url = new URL(req.url);
  url.hash = "";
  // The page itself under any query (?trace=1&seed=3...) is the cached page.
  const isPage = req.mode === "navigate" && url.origin === self.location.origin &&
                 (url.pathname === new URL(PAGE).pathname || url.pathname === new URL(PAGE).pathname + "index.html");
  // A friend's duel link is played against the service's verifier of today: the page comes from the
  // network, so a build the service has moved past is never what opens it (the kept page only offline).
  const duelLink = isPage && url.searchParams.has("duel");
  url.search = "";
  if (!isPage && !KEPT.has(url.href)) return;
  const key = isPage ? PAGE : url.href;
  if (duelLink) {
    event.respondWith(fetch(req).catch(function (err) {
      return caches.open(CACHE).then(function (cache) { return cache.match(key); })
        .then(function (hit) { if (hit) return hit; throw err; });
    }));
    return;
  }
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(key).then(function (hit) { return hit || fetch(req); });
  }));
});
