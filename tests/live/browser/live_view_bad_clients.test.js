'use strict';
// Bad clients against a running host's live view, all at once: each gets
// its 4xx answer or is closed, and the host's rounds go on meanwhile.

const test = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startSimulator, startHost, getJson, eventually } = require('./live_host');

// Sends `bytes` (or, with `byteEveryMs`, one byte at a time) and resolves
// with the first line of the answer and whether the server closed.
function badClient(port, { bytes, byteEveryMs }) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let answer = '';
    let timer = null;
    const started = Date.now();
    const finish = (closed) => {
      clearInterval(timer);
      socket.destroy();
      resolve({ statusLine: answer.split('\r\n')[0], closed, afterMs: Date.now() - started });
    };
    socket.on('data', (chunk) => { answer += chunk.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', () => finish(true));
    socket.setTimeout(15000, () => finish(false));
    socket.on('connect', () => {
      if (!byteEveryMs) {
        socket.write(bytes);
        return;
      }
      let next = 0;
      timer = setInterval(() => {
        if (next < bytes.length && !socket.destroyed) socket.write(bytes.subarray(next, ++next));
      }, byteEveryMs);
    });
  });
}

function manyHeaders(count) {
  let text = 'GET / HTTP/1.1\r\n';
  for (let i = 0; i < count; i += 1) text += `X-${i}: y\r\n`;
  return `${text}\r\n`;
}

const cases = [
  { name: 'a 100 KB header', bytes: `GET / HTTP/1.1\r\nX-Big: ${'a'.repeat(100 * 1024)}\r\n\r\n`, status: 431 },
  { name: '10,000 headers', bytes: manyHeaders(10000), status: 431 },
  { name: 'a request line without version', bytes: 'GET /\r\n\r\n', status: 400 },
  { name: 'a path with ..', bytes: 'GET /assets/../../../etc/passwd HTTP/1.1\r\n\r\n', status: 400 },
  { name: 'POST', bytes: 'POST /api/devices HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}', status: 405 },
  // A page of another site whose name was pointed at this machine.
  { name: 'a Host of another site', bytes: (port) => `GET /api/devices HTTP/1.1\r\nHost: attacker.example:${port}\r\n\r\n`, status: 421 },
  { name: 'one byte a second', bytes: 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n\r\n', byteEveryMs: 1000, status: null },
];

test('bad clients are refused or closed while the host polls on', async (t) => {
  const sim = await startSimulator(t);
  const host = await startHost(t, [sim.address]);
  const port = Number(new URL(host.url).port);
  const before = (await eventually('a first round', 15000, async () => {
    const [device] = await getJson(`${host.url}api/devices`);
    return device.rounds >= 1 && device;
  })).rounds;

  const outcomes = await Promise.all(cases.map((c) => {
    const bytes = typeof c.bytes === 'function' ? c.bytes(port) : c.bytes;
    return badClient(port, { bytes: Buffer.from(bytes, 'latin1'), byteEveryMs: c.byteEveryMs });
  }));
  const table = cases.map((c, i) => ({ name: c.name, ...outcomes[i] }));
  t.diagnostic(JSON.stringify(table));
  for (const [i, c] of cases.entries()) {
    const outcome = outcomes[i];
    assert.ok(outcome.closed, `${c.name}: closed by the server`);
    if (c.status === null) {
      assert.equal(outcome.statusLine, '', `${c.name}: no answer`);
      assert.ok(outcome.afterMs < 8000, `${c.name}: cut off after ${outcome.afterMs} ms, within the request time-out`);
    } else {
      // The server closes in stages, so the answer reaches a client that
      // was still writing.
      assert.match(outcome.statusLine, new RegExp(`^HTTP/1\\.1 ${c.status} `), c.name);
    }
  }

  await eventually('a round after the bad clients', 15000, async () => {
    const [device] = await getJson(`${host.url}api/devices`);
    return device.rounds > before;
  });
});
