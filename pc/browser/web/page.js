// The PC's screen in a page: a canvas of the 4:3 picture, the keypad, a field for typed lines,
// keys from a keyboard, the voices through WebAudio, the words for screen readers. Where the
// screen comes from is the transport's business (transport.js): frames over a WebSocket from
// pcscreen serve (socket.js), or the machine itself running in this page (machine.js). The
// transport calls window.pcpage.
'use strict';

// Scan codes of the keys without a character, as the BIOS gives them.
const scans = {
  ArrowUp: 0x48, ArrowDown: 0x50, ArrowLeft: 0x4B, ArrowRight: 0x4D, Home: 0x47, End: 0x4F,
  PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
  F10: 0x44, F11: 0x85, F12: 0x86,
};
const controls = { Enter: 13, Escape: 27, Backspace: 8, Tab: 9 };

// What the page tells a test or a curious user (window.pcscreen in the console).
const stats = { frames: 0, bytes: 0, changes: 0, title: '', voices: [], sound: 'locked', audio: 'none',
                connected: false, keys: 0, words: null, spoken: '' };
window.pcscreen = stats;

const canvas = document.getElementById('screen');
const context = canvas.getContext('2d', { alpha: false });
let image = context.createImageData(canvas.width, canvas.height);
let pixels = new Uint32Array(image.data.buffer);
let transport = { sendKeys() {} };

// --- The screen's size: always 4:3, a whole multiple of the picture in device pixels where
// that fills most of the room, else the whole room with nearest-neighbour pixels.
function fit() {
  const box = document.getElementById('monitor');
  const ratio = window.devicePixelRatio || 1;
  const landscape = window.matchMedia('(orientation: landscape)').matches;
  const page = document.documentElement;
  const availW = landscape ? box.clientWidth : page.clientWidth;
  const availH = landscape ? box.clientHeight : page.clientHeight * 0.6;
  const deviceW = Math.min(availW, availH * 4 / 3) * ratio;
  const whole = Math.floor(deviceW / canvas.width);
  const scale = whole >= 1 && whole * canvas.width >= 0.85 * deviceW ? whole : deviceW / canvas.width;
  const cssW = Math.floor(canvas.width * scale / ratio);
  canvas.style.width = cssW + 'px';
}
window.addEventListener('resize', fit);

// --- The picture: the transport sizes it, writes its pixels and shows the rows it changed.
function ensureSize(width, height) {
  if (width === canvas.width && height === canvas.height) return;
  canvas.width = width;
  canvas.height = height;
  image = context.createImageData(width, height);
  pixels = new Uint32Array(image.data.buffer);
  fit();
}

function showRows(top, bottom) {
  context.putImageData(image, 0, 0, 0, top, canvas.width, bottom - top);
}

// A whole picture already as ImageData's bytes (R, G, B, A).
function showPixels(rgba, width, height) {
  ensureSize(width, height);
  image.data.set(rgba);
  context.putImageData(image, 0, 0);
}

// --- Keys
function send(pairs) {
  if (pairs.length) transport.sendKeys(pairs);
}

// The pair for a key name as KeyboardEvent.key gives it, or null.
function pairFor(key) {
  if (key in controls) return [controls[key], 0];
  if (key in scans) return [0, scans[key]];
  if (key.length === 1) {
    const c = key.charCodeAt(0);
    if (c >= 0x20 && c < 0x7F) return [c, 0];
  }
  return null;
}

document.addEventListener('keydown', (event) => {
  unlockSound();
  if (!document.getElementById('shown').hidden) {
    // The large view takes no keys for the PC; Escape or Enter closes it.
    if (event.key === 'Escape' || event.key === 'Enter') closeShown();
    event.preventDefault();
    return;
  }
  if (event.target === document.getElementById('typed')) return;
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const pair = pairFor(event.key);
  if (!pair) return;
  event.preventDefault();
  send([pair]);
});

for (const button of document.querySelectorAll('#pad button')) {
  button.addEventListener('click', () => {
    unlockSound();
    const pair = pairFor(button.dataset.key);
    if (pair) send([pair]);
  });
}

document.getElementById('line').addEventListener('submit', (event) => {
  event.preventDefault();
  unlockSound();
  const field = document.getElementById('typed');
  const pairs = [];
  for (const ch of field.value) {
    const pair = pairFor(ch);
    if (pair) pairs.push(pair);
  }
  pairs.push([13, 0]);
  send(pairs);
  field.value = '';
  // The line is sent: the keypad is next. A phone folds its keyboard away, and no caret
  // blinks on (a repaint twice a second while the page waits).
  field.blur();
});

// A tap on the screen is a key (Enter): it passes "press any key", and it opens the sound.
canvas.addEventListener('click', () => {
  unlockSound();
  send([[13, 0]]);
});

// --- Words: the phrase's words, which the server sends beside the frames, for screen readers
// (a live region with the words and the menu) and for the large view shown to someone.
// Everything goes in as text, never as markup.
function readableScreen(text) {
  // Rules and boxes mean nothing read aloud.
  return text.split('\n').map((row) => row.replace(/[\u2500-\u259F]/g, ' ').replace(/\s+/g, ' ').trim())
    .filter((row) => row.length > 0).join('\n');
}

let screenText = '';
function updateSpoken() {
  const w = stats.words;
  const said = w ? [w.english, w.translation, w.pronunciation].filter((p) => p)
    .map((p) => p + '\n').join('') : '';
  const screen = readableScreen(screenText);
  const words = document.getElementById('spoken-words');
  if (words.textContent !== said) {
    // The translation in its own language, so that a reader speaks it with that voice.
    words.replaceChildren();
    if (w) {
      const parts = [[w.english, 'en'], [w.translation, w.language], [w.pronunciation, 'en']];
      for (const [part, lang] of parts) {
        if (!part) continue;
        const span = document.createElement('span');
        span.lang = lang;
        span.textContent = part + '\n';
        words.append(span);
      }
    }
  }
  if (document.getElementById('spoken-screen').textContent !== screen)
    document.getElementById('spoken-screen').textContent = screen;
  stats.spoken = document.getElementById('spoken').innerText || (said + '\n' + screen);
}

function takeWords(text) {
  const parts = text.split('\n');
  stats.words = parts.length === 4 && parts[0] ?
    { translation: parts[0], pronunciation: parts[1], english: parts[2], language: parts[3] } :
    null;
  document.getElementById('show').disabled = !stats.words;
  if (!document.getElementById('shown').hidden) {
    if (stats.words) fillShown(); else closeShown();
  }
  updateSpoken();
}

// The largest size at which `element` fits `width` x `height` pixels.
function fitSize(element, width, height, largest) {
  let low = 8, high = largest;
  while (high - low > 1) {
    const mid = Math.floor((low + high) / 2);
    element.style.fontSize = mid + 'px';
    if (element.scrollWidth <= width && element.scrollHeight <= height) low = mid; else high = mid;
  }
  element.style.fontSize = low + 'px';
  return low;
}

function fillShown() {
  const w = stats.words;
  const text = document.getElementById('shown-text');
  const said = document.getElementById('shown-said');
  const english = document.getElementById('shown-english');
  text.textContent = w.translation;
  text.lang = w.language; // the glyphs of its language (Japanese and Chinese Han differ)
  said.textContent = w.pronunciation;
  english.textContent = w.english;
  said.hidden = !w.pronunciation;
  const box = document.getElementById('shown');
  const width = box.clientWidth - 24, height = box.clientHeight;
  // On one line when that is still large (sideways it fills the width), else wrapped at
  // the largest size that fits.
  const largest = Math.max(16, Math.floor(height * 0.5));
  text.style.whiteSpace = 'nowrap';
  let size = fitSize(text, width, height * 0.6, largest);
  if (size < 40) {
    text.style.whiteSpace = 'normal';
    size = fitSize(text, width, height * 0.6, largest);
  }
  fitSize(said, width, height * 0.2, Math.max(12, Math.floor(size * 0.45)));
  english.style.fontSize = Math.max(14, Math.min(24, Math.floor(size * 0.25))) + 'px';
  stats.shownSize = size;
}

function openShown() {
  if (!stats.words) return;
  const box = document.getElementById('shown');
  box.hidden = false;
  fillShown();
  document.getElementById('shown-close').focus();
  stats.shownOpen = true;
}

function closeShown() {
  document.getElementById('shown').hidden = true;
  stats.shownOpen = false;
  canvas.focus();
}

document.getElementById('show').addEventListener('click', openShown);
document.getElementById('shown-close').addEventListener('click', (event) => {
  event.stopPropagation();
  closeShown();
});
document.getElementById('shown').addEventListener('click', closeShown);
window.addEventListener('resize', () => {
  if (!document.getElementById('shown').hidden) fillShown();
});

// --- Sound: a browser plays nothing before the user has touched the page, so the first tap
// or key opens the audio; a voice that came before it waits for that tap. Between voices the
// audio is suspended: a running AudioContext renders silence without end, a few per cent of a
// core on a phone doing nothing. Resuming it later needs no tap once one has opened it.
let audio = null;
let unlocked = false; // a tap has let the audio run
let waiting = null; // a voice announced while the sound was still locked
let sounding = 0; // sources started and not ended yet
let quiet = null; // the timer that suspends the audio once the last voice has ended

function unlockSound() {
  if (unlocked) return;
  if (!audio) {
    audio = new AudioContext();
    stats.audio = audio.state;
    audio.addEventListener('statechange', () => { stats.audio = audio.state; });
  }
  audio.resume().then(() => {
    if (audio.state !== 'running' || unlocked) return;
    unlocked = true;
    stats.sound = 'on';
    const button = document.getElementById('sound');
    button.textContent = 'Sound on';
    button.setAttribute('aria-pressed', 'true');
    if (waiting) {
      const [number, data] = waiting;
      waiting = null;
      playVoice(number, data);
    } else {
      rest();
    }
  });
}
document.getElementById('sound').addEventListener('click', unlockSound);

// Suspends the audio a moment after the last voice has ended (the moment spares a suspend
// and resume between the voices of one phrase).
function rest() {
  clearTimeout(quiet);
  quiet = setTimeout(() => {
    quiet = null;
    if (!sounding && audio.state === 'running') audio.suspend();
  }, 1000);
}

// Voices play one after the other, in the order they were announced: each is fetched at
// once (`data`, an ArrayBuffer of a WAVE or the promise of one, is the transport's), and
// starts when the one before it has ended.
let voiceQueue = Promise.resolve();
let voicesEnd = 0; // the audio clock's time at which the last voice scheduled ends

function playVoice(number, data) {
  const entry = { number, state: 'fetching' };
  stats.voices.push(entry);
  voiceQueue = voiceQueue.then(() => schedule(entry, data)).catch(() => {});
}

async function schedule(entry, data) {
  try {
    const bytes = await data;
    entry.bytes = bytes.byteLength;
    if (unlocked && audio.state !== 'running') {
      clearTimeout(quiet);
      await audio.resume();
    }
    if (!unlocked || audio.state !== 'running') {
      // Never opened, or the system took the audio away (a call, the page hidden): the
      // next tap opens it again.
      unlocked = false;
      stats.sound = 'locked';
      entry.state = 'locked';
      waiting = [entry.number, bytes];
      return;
    }
    const buffer = await audio.decodeAudioData(bytes);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    const at = Math.max(audio.currentTime, voicesEnd);
    clearTimeout(quiet);
    sounding++;
    source.addEventListener('ended', () => {
      sounding--;
      entry.ended = true;
      if (!sounding) rest();
    });
    source.start(at);
    voicesEnd = at + buffer.duration;
    entry.state = 'playing';
    entry.seconds = buffer.duration;
    entry.startsIn = at - audio.currentTime;
  } catch (error) {
    entry.state = 'failed: ' + error.message;
  }
}

// The program has ended: the page says so, and nothing that could only work while it ran
// stays offered (the keys, the line, the sound); no reconnecting either.
function programEnded() {
  stats.ended = true;
  const label = document.getElementById('connection');
  label.textContent = 'The program has ended.';
  label.classList.add('ended');
  document.body.classList.add('program-ended');
  for (const control of document.querySelectorAll('#keys button, #keys input')) control.disabled = true;
  document.getElementById('sound').hidden = true;
  document.title = (stats.title ? stats.title + ' - ' : '') + 'ended - pcscreen';
}


function setTitle(title) {
  if (title === stats.title) return;
  stats.title = title;
  document.title = title ? title + ' - pcscreen' : 'pcscreen';
}

function setScreenText(text) {
  if (text === screenText) return;
  screenText = text;
  updateSpoken();
}

// One line of what the page knows (connected, ended...); `ended` marks it as an end.
function setStatus(text, ended = false) {
  const label = document.getElementById('connection');
  label.textContent = text;
  label.classList.toggle('ended', ended);
}

window.pcpage = { stats, ensureSize, pixels: () => pixels, showRows, showPixels, playVoice, setTitle,
                  setStatus, takeWords, setScreenText, programEnded,
                  setTransport: (t) => { transport = t; } };

fit();
