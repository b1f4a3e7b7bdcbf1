// The screen from pcscreen serve: frames of changed rows over a WebSocket, painted through
// window.pcpage; keys go back as the BIOS codes them; a voice is fetched when announced.
'use strict';

(function () {
  const page = window.pcpage;
  const stats = page.stats;
  let socket = null;
  let work = Promise.resolve(); // frames are painted one after the other, in order
  let retry = 500;

  async function inflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Palette words as ImageData holds them in memory (little-endian: 0xAABBGGRR).
  const black = 0xFF000000, white = 0xFFFFFFFF;
  const palette = [
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  ];
  const words = palette.map((c) => (0xFF000000 | ((c & 0xFF) << 16) | (c & 0xFF00) | (c >> 16)) >>> 0);

  async function paint(buffer) {
    const view = new DataView(buffer);
    if (view.byteLength < 12 || view.getUint8(0) !== 1) return;
    const bits = view.getUint8(1), width = view.getUint16(2, true), height = view.getUint16(4, true);
    const changes = view.getUint32(6, true), runCount = view.getUint16(10, true);
    page.ensureSize(width, height);
    const pixels = page.pixels();
    const runs = [];
    for (let i = 0; i < runCount; i++)
      runs.push([view.getUint16(12 + 4 * i, true), view.getUint16(14 + 4 * i, true)]);
    const rows = await inflate(new Uint8Array(buffer, 12 + 4 * runCount));
    const rowBytes = width * bits / 8;
    let at = 0, top = height, bottom = 0;
    for (const [first, count] of runs) {
      for (let y = first; y < first + count && y < height; y++) {
        let out = y * width;
        if (bits === 1) {
          for (let b = 0; b < rowBytes; b++) {
            const v = rows[at + b];
            for (let k = 7; k >= 0; k--) pixels[out++] = (v >> k) & 1 ? white : black;
          }
        } else {
          for (let b = 0; b < rowBytes; b++) {
            const v = rows[at + b];
            pixels[out++] = words[v >> 4];
            pixels[out++] = words[v & 15];
          }
        }
        at += rowBytes;
      }
      top = Math.min(top, first);
      bottom = Math.max(bottom, first + count);
    }
    page.showRows(top, bottom);
    stats.frames++;
    stats.bytes += buffer.byteLength;
    stats.changes = changes;
    // Painted once the browser has drawn the next frame with it: then the server may send more.
    await new Promise((done) => requestAnimationFrame(() => done()));
    stats.paintedAt = performance.now();
    if (socket && socket.readyState === WebSocket.OPEN) {
      const ack = new Uint8Array(5);
      ack[0] = 0x50; // 'P'
      new DataView(ack.buffer).setUint32(1, changes, true);
      socket.send(ack);
    }
  }

  async function fetchVoice(number) {
    const response = await fetch('voice/' + number, { cache: 'no-store' });
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.arrayBuffer();
  }

  page.setTransport({
    sendKeys(pairs) {
      if (!socket || socket.readyState !== WebSocket.OPEN) return;
      for (let i = 0; i < pairs.length; i += 32) {
        const part = pairs.slice(i, i + 32);
        const message = new Uint8Array(1 + 2 * part.length);
        message[0] = 0x4B; // 'K'
        part.forEach(([ascii, scan], k) => { message[1 + 2 * k] = ascii; message[2 + 2 * k] = scan; });
        socket.send(message);
        stats.keys += part.length;
      }
    },
  });

  function connect() {
    const url = new URL('ws', window.location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    socket = new WebSocket(url);
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      retry = 500;
      stats.connected = true;
      page.setStatus('connected');
    };
    socket.onmessage = (event) => {
      if (typeof event.data === 'string') {
        const kind = event.data[0], rest = event.data.slice(1);
        if (kind === 'T') page.setTitle(rest);
        else if (kind === 'E') page.programEnded();
        else if (kind === 'V') page.playVoice(Number(rest), fetchVoice(Number(rest)));
        else if (kind === 'W') page.takeWords(rest);
        else if (kind === 'S') page.setScreenText(rest);
        return;
      }
      const buffer = event.data;
      work = work.then(() => paint(buffer)).catch(() => {});
    };
    socket.onclose = () => {
      stats.connected = false;
      if (stats.ended) return;
      page.setStatus('not connected (the program may have ended)', true);
      // The server answers again while the program runs; a page left open costs little.
      setTimeout(connect, retry);
      retry = Math.min(retry * 2, 10000);
    };
  }

  connect();
})();
