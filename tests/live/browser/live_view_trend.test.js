'use strict';
// The device page's trend and record across outages, in Debian's chromium:
// equipment away for three cycles leaves a gap in each analog input's line
// and the axis still ends now; a host started again shows the newest row
// its history holds before its device posts anything.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startSimulator, restartablePort, startHost, getJson, eventually } = require('./live_host');
const { startBrowser, watchedPage } = require('./browser');

// Of the line drawn at `time` on an analog input's chart: how many pixels
// of the series' colour stand in a 5-pixel-wide column of its plot area.
function linePixelsAt(page, instance, time) {
  return page.evaluate((instance, time) => {
    const graph = window.deviceTrends.get(instance);
    const canvas = graph.hidden_;
    const scale = canvas.width / canvas.clientWidth;
    const area = graph.getArea();
    const x = Math.round(graph.toDomXCoord(time) * scale);
    const pixels = canvas.getContext('2d').getImageData(x - 2, Math.round(area.y * scale), 5, Math.round(area.h * scale)).data;
    let count = 0;
    // The series is drawn in #1f5f8b; the grid is grey.
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i + 3] > 64 && pixels[i + 2] - pixels[i] > 60) count += 1;
    }
    return count;
  }, instance, time);
}

test('equipment away for three cycles: a gap in each trend, and the axis ends now', async (t) => {
  const port = restartablePort();
  let sim = await startSimulator(t, { port });
  const host = await startHost(t, [sim.address]);
  // The live view is up before the devices are: an empty list at first.
  const rounds = async () => (await getJson(`${host.url}api/devices`))[0]?.rounds ?? 0;
  await eventually('three rounds', 30000, async () => (await rounds()) >= 3);
  await sim.stop();
  const awayFrom = Date.now();
  await eventually('offline', 15000, async () => (await getJson(`${host.url}api/devices`))[0]?.state === 'offline');
  // Three cycles of 5 s with no round saved.
  await new Promise((resolve) => setTimeout(resolve, Math.max(0, 16000 - (Date.now() - awayFrom))));
  sim = await startSimulator(t, { port });
  const before = await rounds();
  await eventually('two rounds after it came back', 30000, async () => (await rounds()) >= before + 2);

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, host.url.replace(/\/$/, ''));
  await page.goto(`${host.url}device/300`, { waitUntil: 'networkidle0' });
  await page.select('#range', '900');
  await page.waitForFunction(() => window.deviceTrends && window.deviceTrends.size === 4 &&
    [...document.querySelectorAll('.trend')].every((trend) => JSON.parse(trend.dataset.gaps || '[]').length >= 1), { timeout: 15000 });
  const shownAt = Date.now();

  for (const instance of [3000244, 3000245, 3000246, 3000247]) {
    const gaps = await page.$eval(`#trend-${instance}`, (box) => JSON.parse(box.dataset.gaps));
    assert.equal(gaps.length, 1, `${instance}: one gap ${JSON.stringify(gaps)}`);
    const [gapFrom, gapTo] = gaps[0];
    assert.ok(gapTo - gapFrom >= 15000, `${instance}: the gap spans the outage (${gapTo - gapFrom} ms)`);
    // Nothing drawn across the gap, while the rounds before it are a line
    // (the same look finds it, so it can tell a line from none).
    assert.equal(await linePixelsAt(page, instance, (gapFrom + gapTo) / 2), 0, `${instance}: no line across the gap`);
    const rows = (await getJson(`${host.url}api/devices/300/history`)).rows.map((row) => new Date(row.savedAt).getTime());
    const [first, second] = rows;
    assert.ok(await linePixelsAt(page, instance, (first + second) / 2) > 0, `${instance}: a line between its first rows`);

    // The axis ends now, not at the last saved row.
    const axisEnd = await page.evaluate((i) => window.deviceTrends.get(i).xAxisRange()[1], instance);
    assert.ok(Math.abs(axisEnd - shownAt) < 10000, `${instance}: the axis ends ${shownAt - axisEnd} ms before now`);
  }
  assert.deepEqual(faults, []);
});

test('a host started again shows the newest saved row before its device posts one', async (t) => {
  const sim = await startSimulator(t);
  const first = await startHost(t, [sim.address]);
  await eventually('two rounds', 30000, async () => (await getJson(`${first.url}api/devices`))[0]?.rounds >= 2);
  await first.stop();
  // The equipment is gone too: the new run posts nothing.
  await sim.stop();

  const again = await startHost(t, [sim.address], { directory: first.directory });
  const detail = await eventually('device 300 shown', 10000, async () =>
    (await getJson(`${again.url}api/devices`)).length === 1 && getJson(`${again.url}api/devices/300`));
  const history = (await getJson(`${again.url}api/devices/300/history`)).rows;
  const newest = history[history.length - 1];
  assert.ok(newest, 'the history holds the first run\'s rows');
  assert.equal(detail.record.from, 'history');
  assert.equal(detail.record.savedAt, newest.savedAt);
  assert.equal(detail.device.rounds, 0);

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, again.url.replace(/\/$/, ''));
  await page.goto(`${again.url}device/300`, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => document.querySelectorAll('#points tbody tr').length === 23, { timeout: 10000 });
  assert.match(await page.$eval('#record-time', (e) => e.textContent), /^The newest saved row, from before this host started/);
  const shownBinary = await page.$$eval('#binary-inputs li', (items) => items.map((item) => item.dataset.value));
  assert.deepEqual(shownBinary, newest.bi.map((value) => (value === 1 ? 'active' : 'inactive')));
  const shownAnalog = await page.$$eval('#points tbody tr', (rows) => rows.slice(19).map((row) => Number(row.cells[3].textContent)));
  assert.deepEqual(shownAnalog, newest.ai.map((value) => Number(value)));
  assert.deepEqual(faults, []);
});
