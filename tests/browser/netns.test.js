// The browser presenter's listener on an address that is not loopback, in a network namespace
// of the test's own. Apart from the page's tests so that a machine without user namespaces
// shows this one as skipped (ctest's SKIP_RETURN_CODE), not the whole page as passed.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const h = require('./harness');

if (!h.binDir) h.skipAll('PCSCREEN_BIN_DIR names the build (run through ctest)');
const probe = spawnSync('unshare', ['-rn', 'true']);
if (probe.status !== 0) {
  const why = (probe.stderr && String(probe.stderr).trim()) || String(probe.error);
  h.skipAll(`no network namespace for the test (unshare -rn: ${why})`);
}

// A listener on an address that is not loopback: only inside a network namespace of the
// test's own, never on the machine's addresses.
test('--listen on a network address, in a namespace of its own; by default loopback only', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'page-netns-'));
  const script = `
    set -eu
    ip link set lo up
    ip addr add 10.213.0.1/24 dev lo
    export PCSCREEN=$("$BIN/pcscreen" new "$DIR/adapter")
    runs=0
    serve() {
      runs=$((runs + 1))
      err="$DIR/err.$runs"
      : >"$err"
      "$BIN/pcscreen" serve "$@" 2>"$err" &
      pid=$!
      n=0
      until grep -q 'screen is at' "$err"; do
        n=$((n + 1)); [ $n -lt 200 ] || { cat "$err" >&2; exit 1; }; sleep 0.05
      done
      url=$(sed -n 's/.*screen is at //p' "$err")
    }
    serve --listen 10.213.0.1:0
    echo "listen $url"
    node "$CLIENT" "$url"
    kill $pid; wait $pid || true
    serve
    echo "default $url"
    node "$CLIENT" "$url" 10.213.0.1
    kill $pid; wait $pid || true`;
  const r = spawnSync('unshare', ['-rn', 'sh', '-c', script], {
    env: { ...process.env, BIN: h.binDir, DIR: dir, CLIENT: path.join(__dirname, 'netns_client.js') },
    encoding: 'utf8', timeout: 60000,
  });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.equal(r.status, 0, r.stderr);
  const lines = r.stdout.trim().split('\n');
  assert.match(lines[0], /^listen http:\/\/10\.213\.0\.1:\d+\/[0-9a-f]{32}\/$/);
  const listen = JSON.parse(lines[1]);
  assert.deepEqual(listen, { page: 200, pageNamesScript: true, noSecret: 403, wrongSecret: 403,
                             socket: 101, foreignOrigin: 403 });
  assert.match(lines[2], /^default http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/);
  const loopback = JSON.parse(lines[3]);
  assert.equal(loopback.page, 200);
  assert.equal(loopback.other, 'ECONNREFUSED', 'by default nothing listens on the network address');
});
