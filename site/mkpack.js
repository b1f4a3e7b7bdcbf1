#!/usr/bin/env node
// Packs the language sets that mklang built for the web: one file a language, a gzip stream
// of a ustar archive, which the page unpacks with DecompressionStream. Pictures go as they
// are (gzip takes a 1-bit picture of text to a tenth); voices go as Ogg Opus, with the bytes
// of their WAVE header and the frame count, so that the page rebuilds the same .VWV files
// (same header, same length) for SAY. BASE.pack holds what every language needs.
//   mkpack.js DEMO_DIR OUT_DIR [--jobs N] [--bitrate KBPS] [--content DIR] [--cache DIR]
// --cache keeps each voice's Opus under the digest of its WAVE, so that a rebuild encodes only
// the voices that changed.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { execFile } = require('child_process');
const os = require('os');
const crypto = require('crypto');

const base_files = ['english.qry', 'world1.gtd', 'CGA.BGI', 'EGAVGA.BGI', 'HERC.BGI'];

function usage() {
  process.stderr.write('usage: mkpack.js DEMO_DIR OUT_DIR [--jobs N] [--bitrate KBPS] [--content DIR] [--cache DIR]\n');
  process.exit(2);
}

// --- ustar: names up to 100 bytes, regular files, all times 0 so that a rebuild is the same.
function octal(value, width) {
  return value.toString(8).padStart(width - 1, '0') + '\0';
}

function tar_entry(name, data) {
  if (Buffer.byteLength(name) > 100) throw new Error(name + ': name too long for the archive');
  const head = Buffer.alloc(512);
  head.write(name, 0);
  head.write(octal(0o644, 8), 100);
  head.write(octal(0, 8), 108);
  head.write(octal(0, 8), 116);
  head.write(octal(data.length, 12), 124);
  head.write(octal(0, 12), 136);
  head.write('        ', 148);
  head.write('0', 156);
  head.write('ustar\0' + '00', 257);
  let sum = 0;
  for (const byte of head) sum += byte;
  head.write(octal(sum, 7) + ' ', 148);
  const pad = Buffer.alloc((512 - (data.length % 512)) % 512);
  return [head, data, pad];
}

function write_pack(file, entries) {
  const parts = [];
  for (const [name, data] of entries) parts.push(...tar_entry(name, data));
  parts.push(Buffer.alloc(1024));
  const packed = zlib.gzipSync(Buffer.concat(parts), { level: 9 });
  fs.writeFileSync(file, packed);
  // The pack's address carries this, so that a cache never answers a rebuilt pack's request.
  const hash = crypto.createHash('sha256').update(packed).digest('hex').slice(0, 12);
  return { bytes: packed.length, hash };
}

// --- WAVE: a voice travels as Opus when it is plain PCM (8 or 16 bits) in a data chunk that
// the file ends with (a pad byte allowed); anything else goes as it is.
function pcm_layout(d) {
  if (d.length < 12 || d.toString('latin1', 0, 4) !== 'RIFF' || d.toString('latin1', 8, 12) !== 'WAVE')
    return null;
  let pos = 12, format = null;
  while (pos + 8 <= d.length) {
    const id = d.toString('latin1', pos, pos + 4);
    const size = d.readUInt32LE(pos + 4);
    const body = pos + 8;
    if (id === 'fmt ' && size >= 16 && body + 16 <= d.length) {
      format = {
        tag: d.readUInt16LE(body), channels: d.readUInt16LE(body + 2),
        rate: d.readUInt32LE(body + 4), bits: d.readUInt16LE(body + 14)
      };
    } else if (id === 'data') {
      if (!format || format.tag !== 1 || (format.bits !== 8 && format.bits !== 16)) return null;
      if (format.channels < 1 || format.channels > 2 || body + size > d.length) return null;
      const frame = (format.bits / 8) * format.channels;
      if (size % frame !== 0 || d.length - (body + size) > 1) return null;
      return { ...format, data_at: body, data_size: size, frames: size / frame };
    }
    pos = body + size + (size & 1);
  }
  return null;
}

function encode_opus(wave, bitrate) {
  return new Promise((resolve, reject) => {
    const child = execFile('opusenc', ['--quiet', '--speech', '--bitrate', String(bitrate),
      '--serial', '1', '--padding', '0', '-', '-'],
    { encoding: 'buffer', maxBuffer: 64 << 20 }, (error, stdout, stderr) => {
      if (error) reject(new Error('opusenc: ' + (stderr.toString().trim() || error.message)));
      else resolve(stdout);
    });
    child.stdin.end(wave);
  });
}

async function cached_opus(wave, options) {
  if (!options.cache) return encode_opus(wave, options.bitrate);
  const key = crypto.createHash('sha256').update(wave).digest('hex') + '-' + options.bitrate + '.opus';
  const file = path.join(options.cache, key);
  if (fs.existsSync(file)) return fs.readFileSync(file);
  const opus = await encode_opus(wave, options.bitrate);
  fs.writeFileSync(file + '.new', opus);
  fs.renameSync(file + '.new', file);
  return opus;
}

async function pool(items, jobs, work) {
  const results = new Array(items.length);
  let next = 0;
  async function runner() {
    while (next < items.length) {
      const i = next++;
      results[i] = await work(items[i]);
    }
  }
  await Promise.all(Array.from({ length: Math.min(jobs, items.length) }, runner));
  return results;
}

// Natural order (1, 2, ... 10) so that the first phrases unpack first.
function by_number(a, b) {
  return a.localeCompare(b, 'en', { numeric: true });
}

async function pack_language(demo, out, code, options) {
  const pictures = fs.readdirSync(path.join(demo, code)).filter((n) => !n.startsWith('.')).sort(by_number);
  const voice_dir = path.join(demo, code + 'Z');
  const voices = fs.existsSync(voice_dir)
    ? fs.readdirSync(voice_dir).filter((n) => !n.startsWith('.')).sort(by_number) : [];
  const entries = [];
  const meta = { code, voices: {} };
  const encoded = await pool(voices, options.jobs, async (name) => {
    const data = fs.readFileSync(path.join(voice_dir, name));
    const layout = pcm_layout(data);
    if (!layout) return { name, data };
    const opus = await cached_opus(data, options);
    return { name, data, layout, opus };
  });
  for (const v of encoded) {
    const where = code + 'Z/' + v.name;
    if (!v.layout) {
      entries.push([where, v.data]);
      continue;
    }
    const l = v.layout;
    meta.voices[where] = {
      opus: where + '.opus', rate: l.rate, bits: l.bits, channels: l.channels, frames: l.frames,
      head: v.data.subarray(0, l.data_at).toString('base64'),
      tail: v.data.subarray(l.data_at + l.data_size).toString('base64')
    };
    entries.push([where + '.opus', v.opus]);
  }
  const picture_entries = pictures.map((n) => [code + '/' + n, fs.readFileSync(path.join(demo, code, n))]);
  // The pack's own record first, then the pictures (what a phrase shows first), then voices.
  const all = [['pack.json', Buffer.from(JSON.stringify(meta))], ...picture_entries, ...entries];
  const { bytes, hash } = write_pack(path.join(out, code + '.pack'), all);
  const unpacked = encoded.reduce((n, v) => n + v.data.length, 0) +
    picture_entries.reduce((n, [, d]) => n + d.length, 0);
  // The picture directory also holds what mklang writes beside each picture (its words).
  const picture_count = pictures.filter((n) => /\.gtd$/i.test(n)).length;
  return { code, file: code + '.pack', bytes, hash, pictures: picture_count, files: pictures.length + voices.length,
    voices: voices.length, unpacked };
}

// Language names as the user types them, from the sources mklang read ("language FRENCH").
function language_names(content) {
  const names = {};
  const dir = path.join(content, 'languages');
  if (!fs.existsSync(dir)) return names;
  for (const file of fs.readdirSync(dir)) {
    const text = fs.readFileSync(path.join(dir, file), 'utf8');
    const m = /^language\s+(\S+)/m.exec(text);
    if (m) names[m[1].slice(0, 3).toUpperCase()] = m[1].toUpperCase();
  }
  return names;
}

async function main() {
  const args = process.argv.slice(2);
  const options = { jobs: Math.max(1, Math.min(8, os.cpus().length)), bitrate: 12, content: null, cache: null };
  const positional = [];
  for (let i = 0; i < args.length; ++i) {
    if (args[i] === '--jobs') options.jobs = Number(args[++i]);
    else if (args[i] === '--bitrate') options.bitrate = Number(args[++i]);
    else if (args[i] === '--content') options.content = args[++i];
    else if (args[i] === '--cache') options.cache = args[++i];
    else positional.push(args[i]);
  }
  if (positional.length !== 2 || !(options.jobs >= 1) || !(options.bitrate >= 6)) usage();
  const [demo, out] = positional;
  fs.mkdirSync(out, { recursive: true });
  if (options.cache) fs.mkdirSync(options.cache, { recursive: true });
  const names = options.content ? language_names(options.content) : {};

  const base_entries = base_files.map((n) => [n, fs.readFileSync(path.join(demo, n))]);
  const base = { file: 'BASE.pack', ...write_pack(path.join(out, 'BASE.pack'), base_entries) };

  // A language is a directory of pictures XXX beside its voices XXXZ.
  const codes = fs.readdirSync(demo).filter((n) => /^[A-Z]{3}$/.test(n) &&
    fs.statSync(path.join(demo, n)).isDirectory()).sort();
  const languages = [];
  for (const code of codes) {
    const entry = await pack_language(demo, out, code, options);
    entry.name = names[code] || code;
    languages.push(entry);
    process.stdout.write(`mkpack: ${code} ${entry.bytes} bytes (${entry.pictures} pictures, ` +
      `${entry.voices} voices)\n`);
  }
  const index = { version: 1, base, languages };
  fs.writeFileSync(path.join(out, 'index.json'), JSON.stringify(index, null, 1) + '\n');
  process.stdout.write(`mkpack: BASE ${base.bytes} bytes, ${languages.length} languages\n`);
}

main().catch((error) => {
  process.stderr.write('mkpack: ' + error.message + '\n');
  process.exit(1);
});
