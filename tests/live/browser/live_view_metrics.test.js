'use strict';
// /metrics of a running host: promtool accepts it, and once the devices
// have stopped posting, its counters equal what the same run's records and
// events files count, its failed passes what its standard error says, and
// its analog inputs what each device's last record holds.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSimulator, startHost, getJson, getText, eventually, jsonLines, run, scratchDirectory } = require('./live_host');

// The samples of `name` by their labels' text: {'data_id="300"': 4}.
function samples(text, name) {
  const found = {};
  for (const line of text.split('\n')) {
    const match = new RegExp(`^${name}(?:\\{([^}]*)\\})? (\\S+)$`).exec(line);
    if (match) found[match[1] ?? ''] = Number(match[2]);
  }
  return found;
}

test('metrics pass promtool and count what the records and events files hold', async (t) => {
  const sims = await Promise.all([startSimulator(t), startSimulator(t)]);
  // A name with each character the text format escapes.
  const name = 'AHU "north" \\ roof';
  const host = await startHost(t, sims.map((sim) => sim.address), { verbose: true, names: [name] });
  await eventually('two rounds of each device', 20000, async () =>
    (await getJson(`${host.url}api/devices`)).every((device) => device.rounds >= 2));
  await Promise.all(sims.map((sim) => sim.stop()));
  // Offline: the devices' passes now fail, so no record or save is coming.
  await eventually('both devices offline', 15000, async () =>
    (await getJson(`${host.url}api/devices`)).every((device) => device.state === 'offline'));

  // The passes fail on, one every few seconds: take the metrics between two
  // readings of the standard error that agree, so both count the same passes.
  const { text, stderr } = await eventually('metrics between two failed passes', 15000, async () => {
    const before = host.stderr();
    const metrics = await getText(`${host.url}metrics`);
    return host.stderr() === before ? { text: metrics, stderr: before } : null;
  });
  const file = path.join(scratchDirectory(t), 'metrics.txt');
  fs.writeFileSync(file, text);
  const promtool = await run('sh', ['-c', 'promtool check metrics < "$0"', file]);
  assert.equal(promtool.status, 0, `promtool: ${promtool.stdout}${promtool.stderr}`);

  const records = jsonLines(host.files.records);
  const events = jsonLines(host.files.events);
  const rounds = samples(text, 'zevo_device_rounds_total');
  for (const dataId of [300, 301]) {
    assert.equal(rounds[`data_id="${dataId}"`], records.filter((r) => r.dataId === dataId).length, `rounds of ${dataId}`);
  }
  assert.equal(samples(text, 'zevo_history_rows_saved_total')[''], events.filter((e) => e.name === 'SaveDeviceHistory').length);
  assert.deepEqual(samples(text, 'zevo_devices'), { 'state="online"': 0, 'state="failing"': 0, 'state="offline"': 2, 'state="never-polled"': 0 });
  const failed = samples(text, 'zevo_device_failed_passes_total');
  for (const dataId of [300, 301]) {
    const lines = stderr.split('\n').filter((line) =>
      line.startsWith(`zevo-host: data id ${dataId} (`) && / pass failed: send failed: Connection refused at /.test(line));
    assert.ok(lines.length >= 1, `failed passes of ${dataId} on standard error`);
    // A stopped simulator's port is closed, and loopback says so at once.
    assert.equal(failed[`data_id="${dataId}",cause="send-failed"`], lines.length, `failed passes of ${dataId} by a refused send`);
  }
  // Offline now, the first with its name; each with its last round's time
  // and its last record's analog inputs.
  assert.deepEqual(samples(text, 'zevo_device_up'), { 'data_id="300",name="AHU \\"north\\" \\\\ roof"': 0, 'data_id="301"': 0 });
  const lastRound = samples(text, 'zevo_device_last_round_timestamp_seconds');
  const analog = samples(text, 'zevo_device_analog_input');
  for (const dataId of [300, 301]) {
    const seconds = lastRound[`data_id="${dataId}"`];
    assert.ok(seconds > Date.now() / 1000 - 120 && seconds <= Date.now() / 1000, `last round of ${dataId}: ${seconds}`);
    const last = records.filter((r) => r.dataId === dataId).at(-1);
    last.ai.forEach((value, j) => {
      assert.equal(analog[`data_id="${dataId}",instance="${3000244 + j}"`], value, `analog input ${3000244 + j} of ${dataId}`);
    });
  }
  // The requests of this test are in the latency histogram.
  assert.ok(samples(text, 'zevo_http_request_duration_seconds_count')['route="devices"'] >= 2);
  assert.ok(samples(text, 'process_resident_memory_bytes')[''] > 0);
});
