// The PC's screen where the PC itself runs in the page: the programs are WebAssembly modules
// built from the same sources as on Linux, one module each (machine/NAME.js and .wasm). A
// program started by another gets a fresh instance of its module (its own memory, so its own
// fresh state), the files of its caller (PROXYFS over the front end's file system) and the
// adapter as its caller left it; the caller's stack waits meanwhile (Asyncify), as DOS's
// EXEC waited, and gets the adapter back when the program ends. One program runs at a time;
// the page reads the adapter of the one running, in that program's own memory.
'use strict';

(function () {
  const page = window.pcpage;
  const stats = page.stats;
  const base = new URL('machine/', document.baseURI).href;
  const setDir = '/set'; // the front end's current directory: the language set
  // With ?journal in the address the programs keep the journal (PCSCREEN_JOURNAL) in this
  // folder, shared as the set is, for a test to read (window.pcscreen.journal()).
  const journalDir = new URLSearchParams(location.search).has('journal') ? '/journal' : null;
  const pagePid = 1; // the page shows the screen: the machine's presenter
  const programNames = { veldranik: 'veldranik', command: 'command', ridireri: 'ridireri', say: 'SAY' };

  const compiled = {}; // name: Promise of its WebAssembly.Module, compiled once
  const factories = {}; // name: Promise of its module factory
  const running = []; // the programs, the one running last
  const waits = []; // futex waits: { M, addr, done, timer }
  let nextPid = 2;
  let paintQueued = false;
  let lastVoice = 0;
  let lastWords = null;
  let hooks = {}; // prepare(FS), beforeRun(name, line), afterRun(name, status)

  stats.programs = [];
  stats.runs = 0;
  stats.failures = [];

  function loadScript(src) {
    return new Promise((done, fail) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = done;
      s.onerror = () => fail(new Error('cannot load ' + src));
      document.head.appendChild(s);
    });
  }

  function factory(name) {
    if (!factories[name])
      factories[name] = loadScript(base + name + '.js').then(() => window['create_' + name], (error) => {
        delete factories[name];
        throw error;
      });
    return factories[name];
  }

  function wasmModule(name) {
    if (!compiled[name]) {
      const response = fetch(base + name + '.wasm');
      compiled[name] = WebAssembly.compileStreaming(response)
        .catch(async () => WebAssembly.compile(await (await fetch(base + name + '.wasm')).arrayBuffer()))
        .catch((error) => {
          delete compiled[name]; // asked for again at the next start
          throw error;
        });
    }
    return compiled[name];
  }

  // --- Reading a module's memory
  const u32 = (M, addr) => new DataView(M.HEAPU8.buffer).getUint32(addr, true);
  const u16 = (M, addr) => new DataView(M.HEAPU8.buffer).getUint16(addr, true);
  function layoutOf(M) {
    if (!M.layout) {
      const at = M._web_layout();
      const names = ['size', 'changes', 'title', 'titleSize', 'voiceSequence'];
      M.layout = {};
      names.forEach((n, i) => { M.layout[n] = u32(M, at + 4 * i); });
      M.region = M._web_adapter_region();
    }
    return M.layout;
  }
  function cStrings(M, list) {
    const out = [];
    for (let i = 0; list; i++) {
      const p = u32(M, list + 4 * i);
      if (!p) break;
      out.push(M.UTF8ToString(p));
    }
    return out;
  }
  function current() {
    return running.length ? running[running.length - 1] : null;
  }

  // --- The host services the C++ side calls (pc/host/web)
  const machine = {
    futexWait(M, addr, expected, timeout) {
      return new Promise((done) => {
        const w = { M, addr, done, timer: null };
        if (timeout >= 0) w.timer = setTimeout(() => finish(w), timeout);
        waits.push(w);
      });
    },
    futexWake(M, addr) {
      for (const w of waits.slice()) if (w.M === M && w.addr === addr) finish(w);
      if (M === current() && addr === M.region + layoutOf(M).changes) queuePaint();
    },
    alive(pid) {
      return pid === pagePid || running.some((M) => M.pid === pid);
    },
    routeConsole(M) {
      // Descriptors 1 and 2 of the program become a device whose bytes go to the console.
      const FS = M.FS;
      if (!FS.analyzePath('/dev/pcconsole').exists)
        FS.createDevice('/dev', 'pcconsole', null, (byte) => M._web_console_byte(byte));
      for (const fd of [1, 2]) {
        if (FS.streams[fd]) FS.close(FS.streams[fd]);
        FS.open('/dev/pcconsole', 'w');
      }
    },
    async run(parent, pathPtr, argvPtr, envPtr, statusPtr) {
      const path = parent.UTF8ToString(pathPtr);
      const argv = cStrings(parent, argvPtr);
      const env = cStrings(parent, envPtr);
      const name = programNames[path.split('/').pop().toLowerCase().replace(/\.(exe|com)$/, '')];
      if (!name) return 2; // ENOENT: nothing of that name to start
      try {
        if (hooks.beforeRun) await hooks.beforeRun(name, argv.slice(1).join(' '));
      } catch (error) {
        console.warn('beforeRun', error);
      }
      let status;
      try {
        status = await start(name, argv, env, parent);
      } catch (error) {
        // Its module could not be had (offline and never kept, or damaged): as a program
        // file that is not there, "Bad command or file name"; the caller goes on.
        console.error(`[${name}] cannot start:`, error);
        stats.failures.push({ program: name, error: 'cannot start: ' + String(error && error.message || error) });
        return 2; // ENOENT
      }
      new DataView(parent.HEAPU8.buffer).setInt32(statusPtr, status, true);
      return 0;
    },
  };

  function finish(w) {
    const i = waits.indexOf(w);
    if (i < 0) return;
    waits.splice(i, 1);
    if (w.timer) clearTimeout(w.timer);
    w.done();
  }

  // --- Starting a program: a fresh instance, the caller's files, environment, directory and
  // adapter; main run to its end; the adapter given back.
  async function start(name, argv, env, parent) {
    const [make, compiledModule] = await Promise.all([factory(name), wasmModule(name)]);
    const M = {
      machine,
      noInitialRun: true,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(compiledModule, imports).then((instance) => done(instance, compiledModule));
        return {};
      },
      print: (text) => console.log(`[${name}] ${text}`),
      printErr: (text) => console.log(`[${name}!] ${text}`),
      preRun: [() => prepare(M, name, env, parent)],
    };
    await make(M);
    // The front end's instance holds the machine's files: the set goes in before its main.
    if (!parent && hooks.prepare) await hooks.prepare(M.FS);
    M.pid = nextPid++;
    M.programName = name;
    const size = M._web_adapter_size();
    const region = M._web_adapter_region();
    if (parent) {
      M.HEAPU8.set(parent.HEAPU8.subarray(parent._web_adapter_region(),
                                          parent._web_adapter_region() + size), region);
    } else {
      M._web_adapter_initialise(pagePid);
    }
    layoutOf(M);
    running.push(M);
    stats.runs++;
    stats.programs = running.map((p) => p.programName);
    queuePaint();
    let status;
    try {
      status = await callMain(M, argv);
    } catch (error) {
      status = failed(M, error);
    }
    running.pop();
    stats.programs = running.map((p) => p.programName);
    for (const w of waits.slice()) if (w.M === M) finish(w);
    if (parent) {
      parent.HEAPU8.set(M.HEAPU8.subarray(region, region + size), parent._web_adapter_region());
    }
    queuePaint();
    if (hooks.afterRun) {
      try { hooks.afterRun(name, status); } catch (error) { console.warn('afterRun', error); }
    }
    return status;
  }

  function prepare(M, name, env, parent) {
    const FS = M.FS;
    for (const key of Object.keys(M.ENV)) M.ENV[key] = undefined;
    for (const entry of env) {
      const eq = entry.indexOf('=');
      if (eq > 0) M.ENV[entry.slice(0, eq)] = entry.slice(eq + 1);
    }
    FS.mkdir('/bin');
    for (const program of Object.values(programNames)) {
      FS.writeFile('/bin/' + program, '');
      FS.chmod('/bin/' + program, 0o755);
    }
    FS.mkdir(setDir);
    if (journalDir) FS.mkdir(journalDir);
    if (parent) {
      const shared = errorsAsOwn(parent.FS, FS);
      FS.mount(M.PROXYFS, { root: setDir, fs: shared }, setDir);
      if (journalDir) FS.mount(M.PROXYFS, { root: journalDir, fs: shared }, journalDir);
      const cwd = parent.FS.cwd();
      FS.chdir(cwd === setDir || cwd.startsWith(setDir + '/') ? cwd : setDir);
    } else {
      machine.rootFS = FS;
      FS.chdir(setDir);
    }
  }

  // The caller's file system as this program's PROXYFS reaches it. An error there (a file
  // that is not there) is of the caller's module, which this one's system calls would not
  // know for an error and would let through as a crash: it is given as this module's own.
  function errorsAsOwn(theirs, own) {
    return new Proxy(theirs, {
      get(target, name) {
        const value = target[name];
        if (typeof value !== 'function' || name === 'ErrnoError') return value;
        return (...args) => {
          try {
            return value.apply(target, args);
          } catch (error) {
            if (error instanceof target.ErrnoError) throw new own.ErrnoError(error.errno);
            throw error;
          }
        };
      },
    });
  }

  // main to its end. exit() ends it by throwing ExitStatus, synchronously or from a resumed
  // wait; a trap or an abort is a program failure and ends it too, never the page.
  async function callMain(M, argv) {
    const ptrs = argv.map((a) => {
      const n = M.lengthBytesUTF8(a) + 1;
      const p = M._malloc(n);
      M.stringToUTF8(a, p, n);
      return p;
    });
    const list = M._malloc(4 * (ptrs.length + 1));
    const view = new DataView(M.HEAPU8.buffer);
    ptrs.forEach((p, i) => view.setUint32(list + 4 * i, p, true));
    view.setUint32(list + 4 * ptrs.length, 0, true);
    try {
      return await M.ccall('main', 'number', ['number', 'number'], [argv.length, list], { async: true });
    } catch (error) {
      if (error && error.name === 'ExitStatus') return error.status;
      throw error;
    }
  }

  function failed(M, error) {
    const text = String(error && error.message ? error.message : error);
    stats.failures.push({ program: M.programName, error: text });
    console.error(`[${M.programName}] failed:`, error, error && error.stack);
    return 255;
  }

  // An error that escapes a resumed wait has no caller left to catch it; the program it came
  // from has ended with it (the start above sees its promise rejected).
  window.addEventListener('unhandledrejection', (event) => {
    if (event.reason && event.reason.name === 'ExitStatus') event.preventDefault();
  });
  window.addEventListener('error', (event) => {
    if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
  });

  // --- The screen: painted once a frame at most, from the adapter of the program running.
  function queuePaint() {
    if (paintQueued) return;
    paintQueued = true;
    requestAnimationFrame(paint);
  }

  function paint() {
    paintQueued = false;
    const M = current();
    if (!M) return;
    const layout = layoutOf(M);
    const changes = u32(M, M.region + layout.changes);
    const pixels = M._web_picture();
    const width = M._web_picture_width(), height = M._web_picture_height();
    page.showPixels(new Uint8ClampedArray(M.HEAPU8.buffer, pixels, width * height * 4), width, height);
    stats.changes = changes;
    stats.paintedAt = performance.now();
    stats.frames++;
    let title = '';
    for (let i = 0; i < layout.titleSize; i++) {
      const c = M.HEAPU8[M.region + layout.title + i];
      if (!c) break;
      title += String.fromCharCode(c);
    }
    page.setTitle(title);
    // The screen's text for readers (the page's live region), as the served page gets it.
    page.setScreenText(M.UTF8ToString(M._web_text()));
    const words = M.UTF8ToString(M._web_words());
    if (words !== lastWords) {
      lastWords = words;
      page.takeWords(words);
    }
    const voice = u32(M, M.region + layout.voiceSequence);
    if (voice !== lastVoice && !(voice & 1)) {
      lastVoice = voice;
      const at = M._web_voice();
      const size = M._web_voice_size();
      if (size) page.playVoice(voice, M.HEAPU8.slice(at, at + size).buffer);
      else stats.voices.push({ number: voice, state: 'failed: ' + M.UTF8ToString(M._web_voice_error()) });
    }
  }

  // The screen as text, for a reader or a test.
  stats.text = () => {
    const M = current();
    return M ? M.UTF8ToString(M._web_text()) : '';
  };

  // The journal as the programs wrote it: journal.log's lines and each screen's text by its
  // number ("000001").
  stats.journal = () => {
    const FS = machine.rootFS;
    if (!journalDir || !FS) return null;
    const read = (name) => FS.readFile(journalDir + '/' + name, { encoding: 'utf8' });
    let log = [];
    try { log = read('journal.log').split('\n').filter(Boolean); } catch { /* none yet */ }
    const screens = {};
    for (const line of log)
      if (line.startsWith('screen ')) screens[line.slice(7)] = read(line.slice(7) + '.txt');
    return { log, screens };
  };

  // True once the screen on the canvas is the adapter as it is now (no paint pending).
  stats.painted = () => {
    const M = current();
    return !!M && !paintQueued && stats.changes === u32(M, M.region + layoutOf(M).changes);
  };

  // --- Keys go into the ring of the program running.
  page.setTransport({
    sendKeys(pairs) {
      const M = current();
      if (!M) return;
      for (const [ascii, scan] of pairs) {
        if (!M._web_push_key(ascii, scan)) break;
        stats.keys++;
      }
    },
  });

  // site.js (the language packs, storage, offline): started once, then asked before and after
  // every program.
  async function siteHooks(site) {
    await site.start();
    window.addEventListener('pagehide', () => site.after_program());
    return {
      prepare: (FS) => site.prepare(FS, setDir),
      beforeRun: (name, line) => site.before_spawn(name, line),
      afterRun: () => site.after_program(),
    };
  }

  async function boot() {
    const started = performance.now();
    stats.bootStarted = started;
    page.setStatus('starting…');
    // The language set and what the programs keep come from the site's module.
    const site = await import(new URL('site.js', document.baseURI).href);
    hooks = await siteHooks(site);
    // The first program makes the machine's file system; its set is in before main runs.
    // The programs it starts are compiled meanwhile; one that cannot be had fails when started.
    for (const name of ['command', 'ridireri']) wasmModule(name).catch(() => {});
    const env = ['PATH=/bin', 'PCSCREEN=browser'];
    if (journalDir) env.push('PCSCREEN_JOURNAL=' + journalDir);
    const front = start('veldranik', ['/bin/veldranik'], env, null);
    page.setStatus('running');
    stats.connected = true;
    const status = await front;
    stats.exitStatus = status;
    page.programEnded();
    if (status !== 0) page.setStatus(`The program has ended (${status}).`, true);
  }

  window.pcmachine = machine;
  boot().catch((error) => {
    console.error(error);
    page.setStatus('the machine could not start: ' + error.message, true);
  });
})();
