// The site's service worker: on install it keeps every file of the site that site-files.json
// lists (the page, the machine, the index of languages), and from then on answers from what
// it kept, so that the site opens with no network. Language packs are kept by the page when
// first chosen (Cache Storage "veldranik-languages"); they are answered from there too. When
// the site asks for cross-origin isolation, its answers carry the two headers a static host
// may not send.
'use strict';

const site_prefix = 'veldranik-site-';
const packs_cache = 'veldranik-languages';
let isolate = false;

function scoped(name) {
  return new URL(name, self.registration.scope).href;
}

async function site_files() {
  const response = await fetch(scoped('site-files.json'), { cache: 'no-store' });
  if (!response.ok) throw new Error('site-files.json: HTTP ' + response.status);
  return response.json();
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const list = await site_files();
    const cache = await caches.open(site_prefix + list.version);
    await cache.addAll(list.files.map(scoped).concat([scoped('site-files.json')]));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    list_promise = null;
    const list = await current_list();
    for (const name of await caches.keys())
      if (name.startsWith(site_prefix) && list && name !== site_prefix + list.version) await caches.delete(name);
    await self.clients.claim();
  })());
});

// The list this worker installed: the newest kept copy of site-files.json, read once.
let list_promise = null;
function current_list() {
  if (!list_promise) {
    list_promise = read_list().catch(() => null).then((list) => {
      if (!list) list_promise = null; // not installed yet: look again next time
      return list;
    });
  }
  return list_promise;
}

async function read_list() {
  for (const name of (await caches.keys()).reverse()) {
    if (!name.startsWith(site_prefix)) continue;
    const cache = await caches.open(name);
    const kept = await cache.match(scoped('site-files.json'));
    if (kept) {
      const list = await kept.json();
      isolate = !!list.isolate;
      return list;
    }
  }
  return null;
}

function with_isolation(response) {
  if (!isolate || response.type === 'opaque') return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

async function answer(request) {
  const url = new URL(request.url);
  if (/\/lang\/[^/]+\.pack$/.test(url.pathname)) {
    const packs = await caches.open(packs_cache);
    const kept = await packs.match(request);
    if (kept) return kept;
    return fetch(request);
  }
  const list = await current_list();
  if (list) {
    const cache = await caches.open(site_prefix + list.version);
    const navigation = request.mode === 'navigate';
    const kept = await cache.match(request, { ignoreSearch: navigation }) ||
      (navigation ? await cache.match(scoped('index.html')) : null);
    if (kept) return with_isolation(kept);
  }
  return with_isolation(await fetch(request));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  // A page asking past the cache (a language fetched again) goes to the network.
  if (request.cache === 'no-store' || request.cache === 'reload') {
    event.respondWith(fetch(request).then(with_isolation));
    return;
  }
  event.respondWith(answer(request));
});
