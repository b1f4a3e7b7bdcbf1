// What the site keeps between visits: the language packs in Cache Storage (as they were
// downloaded, under an address that names their build), and in IndexedDB the files the
// programs wrote into their working directory and the settings a user changed. Either may be
// refused (private browsing) or full: every operation then fails with a StorageProblem, and
// the caller goes on without it.

const packs_cache = 'veldranik-languages';
const db_name = 'veldranik';
const db_version = 1;

export class StorageProblem extends Error {
  constructor(kind, cause) {
    super(kind === 'full' ? 'storage is full' : 'storage is refused');
    this.kind = kind; // 'full' or 'refused'
    this.cause = cause;
  }
}

function problem(error) {
  if (error instanceof StorageProblem) return error;
  const full = error && (error.name === 'QuotaExceededError' || error.code === 22);
  return new StorageProblem(full ? 'full' : 'refused', error);
}

// --- Language packs
async function open_packs() {
  if (typeof caches === 'undefined') throw new StorageProblem('refused');
  try {
    return await caches.open(packs_cache);
  } catch (error) {
    throw problem(error);
  }
}

export async function cached_pack(url) {
  const cache = await open_packs();
  const response = await cache.match(url);
  return response ? new Uint8Array(await response.arrayBuffer()) : null;
}

export async function keep_pack(url, bytes) {
  const cache = await open_packs();
  try {
    await cache.put(url, new Response(bytes, { headers: { 'content-type': 'application/octet-stream' } }));
  } catch (error) {
    throw problem(error);
  }
}

// Packs of builds other than this one: `wanted` holds the addresses to keep.
export async function prune_packs(wanted) {
  const cache = await open_packs();
  for (const request of await cache.keys()) {
    const url = new URL(request.url);
    if (!wanted.has(url.pathname + url.search)) await cache.delete(request);
  }
}

export async function cached_pack_urls() {
  const cache = await open_packs();
  return (await cache.keys()).map((r) => {
    const url = new URL(r.url);
    return url.pathname + url.search;
  });
}

// --- IndexedDB: "files" (name -> bytes) and "settings" (name -> value)
let db_promise = null;

function open_db() {
  if (!db_promise) {
    db_promise = new Promise((resolve, reject) => {
      let request;
      try {
        request = indexedDB.open(db_name, db_version);
      } catch (error) {
        reject(problem(error));
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains('files')) db.createObjectStore('files');
        if (!db.objectStoreNames.contains('settings')) db.createObjectStore('settings');
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(problem(request.error));
      request.onblocked = () => reject(new StorageProblem('refused'));
    });
    db_promise.catch(() => {
      db_promise = null;
    });
  }
  return db_promise;
}

function transact(store, mode, work) {
  return open_db().then((db) => new Promise((resolve, reject) => {
    let result;
    const t = db.transaction(store, mode);
    t.oncomplete = () => resolve(result);
    t.onerror = () => reject(problem(t.error));
    t.onabort = () => reject(problem(t.error));
    const s = t.objectStore(store);
    work(s, (value) => {
      result = value;
    });
  }));
}

export function all_entries(store) {
  return transact(store, 'readonly', (s, done) => {
    const out = new Map();
    const cursor = s.openCursor();
    cursor.onsuccess = () => {
      const c = cursor.result;
      if (!c) {
        done(out);
        return;
      }
      out.set(c.key, c.value);
      c.continue();
    };
  });
}

export function put_entry(store, key, value) {
  return transact(store, 'readwrite', (s) => s.put(value, key));
}

export function delete_entry(store, key) {
  return transact(store, 'readwrite', (s) => s.delete(key));
}

// Asks the browser to keep the site's storage when space runs short; an answer is not needed.
export async function ask_to_persist() {
  try {
    if (navigator.storage && navigator.storage.persist) return await navigator.storage.persist();
  } catch {
    /* not offered */
  }
  return false;
}
