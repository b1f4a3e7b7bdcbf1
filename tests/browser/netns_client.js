// Run inside the test's own network namespace by serve.test.js: asks the server at ADDRESS
// what a phone on the network would, and prints what came back as one JSON line.
//   node netns_client.js ADDRESS [OTHER_HOST]
'use strict';
const h = require('./harness');

(async () => {
  const [address, other] = process.argv.slice(2);
  const u = new URL(address);
  const out = {};
  const page = await h.get(address);
  out.page = page.status;
  out.pageNamesScript = page.body.toString().includes('page.js');
  out.noSecret = (await h.get(`http://${u.host}/`)).status;
  out.wrongSecret = (await h.get(`http://${u.host}/${'0'.repeat(32)}/`)).status;
  const ws = await h.rawSocket(address);
  out.socket = ws.status;
  ws.socket.destroy();
  const foreign = await h.rawSocket(address, { origin: 'http://phone.example' });
  out.foreignOrigin = foreign.status;
  foreign.socket.destroy();
  if (other) {
    const there = new URL(address);
    there.hostname = other;
    out.other = await h.get(there.href).then((r) => r.status, (e) => e.cause ? e.cause.code : String(e));
  }
  console.log(JSON.stringify(out));
})().catch((e) => { console.log(JSON.stringify({ error: String(e) })); });
