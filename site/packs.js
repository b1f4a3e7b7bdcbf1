// Language packs as mkpack.js writes them: a gzip stream of a ustar archive whose first
// entry, pack.json, says how each voice was sent. Pictures come out as they went in; a voice
// sent as Opus is decoded at its own rate and written back into its own WAVE header, so that
// the .VWV file SAY reads has the length and layout it had on the build machine.

// Reads a response's body, telling `on_progress(bytes_so_far)` as it comes.
export async function read_body(response, on_progress) {
  if (!response.body || !on_progress) return new Uint8Array(await response.arrayBuffer());
  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    size += value.length;
    on_progress(size);
  }
  return join(chunks, size);
}

function join(chunks, size) {
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

// Gunzips the pack; a damaged or cut stream rejects (gzip's own check).
export async function gunzip(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

function text_field(block, from, width) {
  let end = from;
  while (end < from + width && block[end] !== 0) ++end;
  return new TextDecoder('latin1').decode(block.subarray(from, end));
}

// The regular files of a ustar archive, [name, bytes] in their order; throws on a header
// whose checksum is wrong or a file that runs past the end.
export function untar(archive) {
  const files = [];
  let at = 0;
  while (at + 512 <= archive.length) {
    const head = archive.subarray(at, at + 512);
    if (head.every((b) => b === 0)) return files;
    let sum = 0;
    for (let i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? 32 : head[i];
    const stored = parseInt(text_field(head, 148, 8).trim(), 8);
    if (stored !== sum) throw new Error('damaged archive header at byte ' + at);
    const size = parseInt(text_field(head, 124, 12).trim() || '0', 8);
    const name = text_field(head, 0, 100);
    const type = String.fromCharCode(head[156] || 48);
    at += 512;
    if (at + size > archive.length) throw new Error(name + ' is cut short');
    if (type === '0') files.push([name, archive.subarray(at, at + size)]);
    at += Math.ceil(size / 512) * 512;
  }
  throw new Error('the archive has no end');
}

function from_base64(text) {
  const raw = atob(text);
  const out = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) out[i] = raw.charCodeAt(i);
  return out;
}

// Samples of a decoded voice as the WAVE's own PCM: unsigned 8-bit or signed 16-bit little
// endian, interleaved, exactly `frames` long (silence after a decoder that gave fewer).
export function pcm_bytes(channel_data, voice) {
  const width = voice.bits / 8;
  const out = new Uint8Array(voice.frames * voice.channels * width);
  if (voice.bits === 8) out.fill(128);
  const have = channel_data.length ? Math.min(voice.frames, channel_data[0].length) : 0;
  const view = new DataView(out.buffer);
  for (let f = 0; f < have; ++f) {
    for (let c = 0; c < voice.channels; ++c) {
      const x = channel_data[Math.min(c, channel_data.length - 1)][f];
      const at = (f * voice.channels + c) * width;
      if (voice.bits === 8) out[at] = Math.max(0, Math.min(255, Math.round(x * 128) + 128));
      else view.setInt16(at, Math.max(-32768, Math.min(32767, Math.round(x * 32768))), true);
    }
  }
  return out;
}

// Decodes one Opus voice at its own rate into the bytes of its .VWV file.
export async function rebuild_voice(opus, voice) {
  const context = new OfflineAudioContext(voice.channels, Math.max(1, voice.frames), voice.rate);
  // decodeAudioData takes the buffer over: give it a copy.
  const buffer = await context.decodeAudioData(opus.slice().buffer);
  const channels = [];
  for (let c = 0; c < buffer.numberOfChannels; ++c) channels.push(buffer.getChannelData(c));
  const head = from_base64(voice.head), tail = from_base64(voice.tail);
  const pcm = pcm_bytes(channels, voice);
  return join([head, pcm, tail], head.length + pcm.length + tail.length);
}

// Opens a pack: its files by name, and how its voices were sent. Voices stay Opus here;
// `voice_file` makes the .VWV of one when it is wanted.
export async function open_pack(bytes) {
  const files = new Map(untar(await gunzip(bytes)));
  const meta_bytes = files.get('pack.json');
  const meta = meta_bytes ? JSON.parse(new TextDecoder().decode(meta_bytes)) : { voices: {} };
  files.delete('pack.json');
  return { files, voices: meta.voices || {} };
}

export async function voice_file(pack, name) {
  const voice = pack.voices[name];
  if (!voice) return pack.files.get(name) || null;
  const opus = pack.files.get(voice.opus);
  if (!opus) return null;
  return rebuild_voice(opus, voice);
}
