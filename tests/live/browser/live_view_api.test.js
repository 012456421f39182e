'use strict';
// The API's history of a device equals what `zevo-host history` lists for
// the same history file and range, read while the host saves on.

const test = require('node:test');
const assert = require('node:assert/strict');
const { requiredProgram, startSimulator, startHost, getJson, eventually, run } = require('./live_host');

async function listed(historyFile, args) {
  const listing = await run(requiredProgram('ZEVO_HOST'), ['history', '--history', historyFile, ...args]);
  assert.equal(listing.status, 0, listing.stderr);
  return listing.stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line));
}

function apiHistory(host, dataId, range) {
  return getJson(`${host.url}api/devices/${dataId}/history?${new URLSearchParams(range)}`);
}

test('API history equals zevo-host history for the same range', async (t) => {
  const sims = await Promise.all([startSimulator(t), startSimulator(t)]);
  const host = await startHost(t, sims.map((sim) => sim.address));
  await eventually('three rounds of each device', 25000, async () =>
    (await getJson(`${host.url}api/devices`)).every((device) => device.rounds >= 3));

  const saved = await listed(host.files.history, ['--data-id', '300']);
  const range = { since: saved[1].savedAt, until: saved[saved.length - 1].savedAt };
  // Both edges belong to the range, so it is closed once the clock has left
  // its last second: the device saves every 5 s.
  await new Promise((resolve) => setTimeout(resolve, 1100));

  for (const [dataId, query] of [[300, range], [301, range], [300, { since: range.since }], [300, { until: '2000-01-01T00:00:00' }]]) {
    const answer = await apiHistory(host, dataId, query);
    const args = ['--data-id', String(dataId), ...Object.entries(query).flatMap(([name, value]) => [`--${name}`, value])];
    if (query.until) {
      assert.deepEqual(answer.rows, await listed(host.files.history, args), `data id ${dataId}, ${JSON.stringify(query)}`);
    } else {
      // Open at its end: the host may save between the two readings, so
      // the listing taken after the answer holds it as its beginning.
      const after = await listed(host.files.history, args);
      assert.deepEqual(answer.rows, after.slice(0, answer.rows.length), `data id ${dataId}, ${JSON.stringify(query)}`);
    }
    assert.equal(answer.more, false);
    assert.equal(answer.dataId, dataId);
  }
  assert.ok((await apiHistory(host, 300, range)).rows.length >= 2, 'the range holds rows');
});
