// The site's own lines on the page, below the screen: one status line (storage, network, a
// language that cannot be had) and the list of languages with what each takes, its state,
// a button to fetch it (again) and a progress bar while it downloads.

let root = null;
let status_line = null;
let list = null;
const rows = new Map();

function element(tag, attributes = {}, text = '') {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text) e.textContent = text;
  return e;
}

export function megabytes(bytes) {
  return (bytes / 1e6).toFixed(1) + ' MB';
}

export function title_case(name) {
  return name.charAt(0) + name.slice(1).toLowerCase();
}

// What makes the page installable, added here so that the page served by pcscreen serve
// (the same index.html) stays without it.
function add_head_links() {
  const links = [
    ['link', { rel: 'manifest', href: 'manifest.webmanifest' }],
    ['link', { rel: 'apple-touch-icon', href: 'icons/icon-192.png' }],
    ['link', { rel: 'stylesheet', href: 'site.css' }],
    ['meta', { name: 'theme-color', content: '#000000' }]
  ];
  for (const [tag, attributes] of links) {
    const selector = tag + Object.entries(attributes).map(([k, v]) => `[${k}="${v}"]`).join('');
    if (!document.head.querySelector(selector)) document.head.appendChild(element(tag, attributes));
  }
}

// Builds the panel once, into #site when the page has it, else at the end of the keypad's
// column (or of the body).
export function build_panel(languages, on_fetch) {
  add_head_links();
  root = document.getElementById('site');
  if (!root) {
    root = element('section', { id: 'site' });
    (document.getElementById('keys') || document.body).appendChild(root);
  }
  root.setAttribute('aria-label', 'Languages and storage');
  status_line = element('p', { id: 'site-status', role: 'status' });
  status_line.hidden = true;
  const details = element('details', { id: 'languages' });
  details.appendChild(element('summary', {}, 'Languages on this device'));
  list = element('ul');
  for (const language of languages) {
    const row = element('li', { 'data-code': language.code });
    const label = element('span', { class: 'name' }, title_case(language.name));
    const size = element('span', { class: 'size' }, megabytes(language.bytes));
    const state = element('span', { class: 'state' });
    const button = element('button', { type: 'button', class: 'fetch' }, 'Fetch');
    button.addEventListener('click', () => on_fetch(language.code));
    const progress = element('progress', { max: String(language.bytes), value: '0' });
    progress.hidden = true;
    row.append(label, ' ', size, ' ', state, ' ', button, progress);
    list.appendChild(row);
    rows.set(language.code, { row, state, button, progress, language });
  }
  details.appendChild(list);
  // The line goes before the panel, not into it: the panel gets the room left and scrolls
  // within it (sideways that is one line's height), and the line must show whole.
  root.before(status_line);
  root.append(details);
  addEventListener('resize', reveal_status);
}

// One line of what the user must know now; an empty text hides it.
export function say_status(text) {
  if (!status_line) return;
  status_line.textContent = text;
  status_line.hidden = !text;
  reveal_status();
}

// Held sideways the keypad's column scrolls, and the line below the keypad can start at the
// screen's edge: the column is scrolled to show it whole when it changes and when the page
// turns. The page itself stays where it is.
function reveal_status() {
  if (!status_line || status_line.hidden) return;
  const column = status_line.closest('#keys');
  if (!column || getComputedStyle(column).overflowY !== 'auto') return;
  const line = status_line.getBoundingClientRect();
  const box = column.getBoundingClientRect();
  if (line.bottom > box.bottom) column.scrollTop += Math.ceil(Math.min(line.bottom - box.bottom, line.top - box.top));
  else if (line.top < box.top) column.scrollTop -= Math.ceil(box.top - line.top);
}

const state_texts = {
  absent: 'not on this device',
  cached: 'on this device',
  visit: 'for this visit only',
  fetching: 'fetching',
  damaged: 'damaged',
  failed: 'could not be fetched'
};

export function show_language_state(code, state) {
  const r = rows.get(code);
  if (!r) return;
  r.row.dataset.state = state;
  r.state.textContent = state_texts[state] || state;
  r.button.hidden = state === 'cached' || state === 'fetching' || state === 'visit';
  r.button.textContent = state === 'absent' ? 'Fetch' : 'Fetch again';
  r.progress.hidden = state !== 'fetching';
  if (state === 'fetching') r.progress.value = 0;
}

export function show_progress(code, bytes) {
  const r = rows.get(code);
  if (!r) return;
  r.progress.value = bytes;
  r.state.textContent = `fetching ${megabytes(bytes)} of ${megabytes(r.language.bytes)}`;
}

// While a language downloads, the panel opens, so that its progress shows; opened so, it
// folds again once the language is in.
let opened_here = false;
export function open_panel() {
  const details = document.getElementById('languages');
  if (details && !details.open) {
    details.open = true;
    opened_here = true;
  }
}

export function fold_panel() {
  const details = document.getElementById('languages');
  if (details && opened_here) details.open = false;
  opened_here = false;
}
