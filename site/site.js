// The site around the machine: it fills the machine's file system with the English set and
// the languages kept on this device, fetches a language the first time the front end
// chooses it, keeps what the programs write between visits, and tells the user in one line
// what storage and the network allow. The machine (transport.js) calls
//   hooks = await start({ setDir })   once, and then the hooks it gives back:
//   await hooks.prepare(FS)           before the front end runs (emscripten's FS, cwd setDir)
//   await hooks.beforeRun(name, line) before each program starts
//   hooks.afterRun(name, status)      after each program ends
import * as packs from './packs.js';
import * as storage from './storage.js';
import * as panel from './panel.js';

const state = {
  index: null,
  fs: null,
  cwd: '/',
  storage: 'ok', // 'ok', 'refused' or 'full'
  languages: new Map(), // code -> { entry, status, pack }
  written: new Map(), // the working directory's files as last kept: name -> bytes
  settings: new Map(),
  messages: []
};

// What the tests read: the states, the messages said, the storage.
window.site_state = state;

function pack_url(file, entry) {
  return 'lang/' + file + (entry.hash ? '?b=' + entry.hash : '');
}

function say(text) {
  if (text) state.messages.push(text);
  panel.say_status(text);
}

function storage_failed(error, what) {
  if (!(error instanceof storage.StorageProblem)) throw error;
  if (state.storage === 'ok' || error.kind === 'full') state.storage = error.kind;
  say(error.kind === 'full'
    ? `Storage on this device is full: ${what} works for this visit only.`
    : 'This browser keeps nothing for this site (private browsing?): the aid runs for this visit only.');
}

function set_status(code, status) {
  state.languages.get(code).status = status;
  panel.show_language_state(code, status);
}

// --- The file system
function join_path(name) {
  return state.cwd.replace(/\/$/, '') + '/' + name;
}

function make_dir(path) {
  try {
    state.fs.mkdir(path);
  } catch {
    /* there already */
  }
}

function write_file(name, bytes) {
  const parts = name.split('/');
  for (let i = 1; i < parts.length; ++i) make_dir(join_path(parts.slice(0, i).join('/')));
  state.fs.writeFile(join_path(name), bytes);
}

function file_exists(name) {
  try {
    return state.fs.isFile(state.fs.stat(join_path(name)).mode);
  } catch {
    return false;
  }
}

// The regular files directly in the working directory.
function top_files() {
  const out = new Map();
  for (const name of state.fs.readdir(state.cwd)) {
    if (name === '.' || name === '..') continue;
    try {
      if (state.fs.isFile(state.fs.stat(join_path(name)).mode))
        out.set(name, state.fs.readFile(join_path(name)));
    } catch {
      /* gone meanwhile */
    }
  }
  return out;
}

function same_bytes(a, b) {
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// --- Start: the service worker, the index, the panel, the settings
export async function start({ setDir = '/set' } = {}) {
  await open_site();
  let syncing = Promise.resolve();
  return {
    prepare: (FS) => prepare(FS, setDir),
    beforeRun: (name, line) => before_spawn(name, line),
    // Kept in order, one after another; the machine need not wait.
    afterRun: () => {
      syncing = syncing.then(after_program);
    }
  };
}

export async function open_site() {
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  } else if (!window.isSecureContext) {
    say('This address is plain HTTP: the browser keeps nothing for offline use here.');
  }
  const response = await fetch('lang/index.json');
  if (!response.ok) throw new Error('lang/index.json: HTTP ' + response.status);
  state.index = await response.json();
  for (const entry of state.index.languages)
    state.languages.set(entry.code, { entry, status: 'absent', pack: null });
  panel.build_panel(state.index.languages, (code) => fetch_language(code, { again: true }));
  try {
    state.settings = await storage.all_entries('settings');
  } catch (error) {
    storage_failed(error, 'what you change');
  }
  try {
    const kept = new Set(await storage.cached_pack_urls());
    const wanted = new Set();
    for (const [code, l] of state.languages) {
      const url = new URL(pack_url(l.entry.file, l.entry), location.href);
      const key = url.pathname + url.search;
      wanted.add(key);
      set_status(code, kept.has(key) ? 'cached' : 'absent');
    }
    const base = new URL(pack_url(state.index.base.file, state.index.base), location.href);
    wanted.add(base.pathname + base.search);
    await storage.prune_packs(wanted);
    storage.ask_to_persist();
  } catch (error) {
    storage_failed(error, 'a language');
    for (const code of state.languages.keys()) set_status(code, 'absent');
  }
}

export function setting(name, otherwise) {
  return state.settings.has(name) ? state.settings.get(name) : otherwise;
}

export async function set_setting(name, value) {
  state.settings.set(name, value);
  try {
    await storage.put_entry('settings', name, value);
  } catch (error) {
    storage_failed(error, 'what you change');
  }
}

// --- Packs: from the cache, else from the network (kept when storage allows)
async function pack_bytes(file, entry, { on_progress, again = false } = {}) {
  const url = pack_url(file, entry);
  if (!again) {
    try {
      const cached = await storage.cached_pack(url);
      if (cached) return { bytes: cached, from: 'cache' };
    } catch (error) {
      if (!(error instanceof storage.StorageProblem)) throw error;
    }
  }
  const response = await fetch(url, { cache: 'no-store' });
  if (!response.ok) throw new Error('HTTP ' + response.status);
  return { bytes: await packs.read_body(response, on_progress), from: 'network' };
}

async function keep(file, entry, bytes, what) {
  try {
    await storage.keep_pack(pack_url(file, entry), bytes);
    return true;
  } catch (error) {
    storage_failed(error, what);
    return false;
  }
}

// --- prepare: the English set, what the programs wrote before, every language's two
// directories (so that the front end's listing shows them all), the languages kept here.
export async function prepare(fs, cwd) {
  state.fs = fs;
  state.cwd = cwd;
  make_dir(cwd);
  const base = state.index.base;
  const got = await pack_bytes(base.file, base);
  const pack = await packs.open_pack(got.bytes);
  for (const [name, bytes] of pack.files) write_file(name, bytes);
  if (got.from === 'network') await keep(base.file, base, got.bytes, 'the English set');
  try {
    for (const [name, bytes] of await storage.all_entries('files')) write_file(name, bytes);
  } catch (error) {
    storage_failed(error, 'what the programs write');
  }
  state.written = top_files();
  for (const [code, l] of state.languages) {
    make_dir(join_path(code));
    make_dir(join_path(code + 'Z'));
    if (l.status === 'cached') await load_language(code, { quiet: true });
  }
}

// Opens a language's pack and puts its pictures (and any voice sent as it is) into the file
// system; Opus voices are made when SAY is about to play them.
async function load_language(code, { on_progress, again = false, quiet = false } = {}) {
  const l = state.languages.get(code);
  const name = panel.title_case(l.entry.name);
  let got;
  try {
    got = await pack_bytes(l.entry.file, l.entry, { on_progress, again });
  } catch {
    set_status(code, l.status === 'damaged' ? 'damaged' : 'failed');
    if (!quiet) {
      say(`${name} is not on this device yet and cannot be fetched now (no network?): ` +
        `it takes ${panel.megabytes(l.entry.bytes)}. Choose it again when online.`);
    }
    return false;
  }
  try {
    l.pack = await packs.open_pack(got.bytes);
  } catch {
    l.pack = null;
    set_status(code, 'damaged');
    say(`${name} on this device is damaged: fetch it again (${panel.megabytes(l.entry.bytes)}).`);
    panel.open_panel();
    return false;
  }
  for (const file of l.pack.files.keys()) {
    const sent_as_opus = file.endsWith('.opus') && l.pack.voices[file.slice(0, -5)];
    if (!sent_as_opus) write_file(file, l.pack.files.get(file));
  }
  if (got.from === 'network') {
    const kept = await keep(l.entry.file, l.entry, got.bytes, name);
    set_status(code, kept ? 'cached' : 'visit');
  } else {
    set_status(code, 'cached');
  }
  return true;
}

// Fetches a language now: from the panel's button (again: past the cache), or when the front
// end first chooses it.
export async function fetch_language(code, { again = false } = {}) {
  const l = state.languages.get(code);
  if (!l) return false;
  if (l.loading) return l.loading;
  set_status(code, 'fetching');
  panel.open_panel();
  const name = panel.title_case(l.entry.name);
  const line = `Fetching ${name} (${panel.megabytes(l.entry.bytes)})...`;
  say(line);
  l.loading = load_language(code, { again, on_progress: (n) => panel.show_progress(code, n) })
    .then((ok) => {
      if (ok && state.messages[state.messages.length - 1] === line) panel.say_status('');
      if (ok) panel.fold_panel();
      return ok;
    })
    .finally(() => {
      l.loading = null;
    });
  return l.loading;
}

// --- Before a program runs: a language named in its command line is put in place first;
// for SAY, the voices its pattern names are made from their Opus.
function dos_pattern(pattern) {
  const escaped = pattern.replace(/[.+^${}()|[\]\\]/g, '\\$&').replace(/\*/g, '.*').replace(/\?/g, '.');
  return new RegExp('^' + escaped + '$', 'i');
}

export async function before_spawn(_program, command_line) {
  if (!state.fs) return;
  const words = String(command_line).split(/[\s]+/).filter(Boolean);
  for (const word of words) {
    const parts = word.replace(/^\.[\\/]/, '').split(/[\\/]/);
    if (parts.length < 2) continue;
    const dir = parts[0].toUpperCase();
    const code = dir.endsWith('Z') && dir.length === 4 ? dir.slice(0, 3) : dir;
    const l = state.languages.get(code);
    if (!l) continue;
    if (!l.pack && l.status !== 'damaged') await fetch_language(code);
    if (!l.pack || dir !== code + 'Z') continue;
    const match = dos_pattern(parts.slice(1).join('/'));
    for (const [name] of Object.entries(l.pack.voices)) {
      const base = name.slice(name.indexOf('/') + 1);
      if (!match.test(base) || file_exists(name)) continue;
      try {
        const bytes = await packs.voice_file(l.pack, name);
        if (bytes) write_file(name, bytes);
      } catch {
        /* a voice that does not decode stays away: SAY finds no file, as on a set without it */
      }
    }
  }
}

// --- After a program: the working directory's files that changed are kept for next time.
export async function after_program() {
  if (!state.fs || state.storage === 'refused') return;
  const now = top_files();
  try {
    for (const [name, bytes] of now) {
      if (same_bytes(bytes, state.written.get(name))) continue;
      await storage.put_entry('files', name, bytes.slice());
    }
    for (const name of state.written.keys())
      if (!now.has(name)) await storage.delete_entry('files', name);
    state.written = now;
  } catch (error) {
    storage_failed(error, 'what the programs write');
  }
}
