'use strict';
// The live view's pages in Debian's chromium: three simulated devices, one
// of them stopped. The page of every device must show two online and one
// offline with its cause within 10 s, load nothing from elsewhere and log
// no error; the device page must chart the rows of its history.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSimulator, startHost, getJson, eventually } = require('./live_host');
const { startBrowser, watchedPage } = require('./browser');

const SCREENSHOTS = process.env.SCREENSHOT_DIR;

async function screenshot(page, name) {
  if (!SCREENSHOTS) return;
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOTS, name), fullPage: true });
}

// The table's rows as the page shows them.
function shownRows(page) {
  return page.$$eval('#devices tbody tr', (rows) => rows.map((row) => {
    const cells = [...row.cells].map((cell) => cell.textContent);
    return { dataId: cells[0], state: cells[2], lastCause: cells[4], rounds: Number(cells[5]) };
  }));
}

test('three devices, one stopped: the pages show it and load nothing from elsewhere', async (t) => {
  const sims = await Promise.all([startSimulator(t), startSimulator(t), startSimulator(t)]);
  const host = await startHost(t, sims.map((sim) => sim.address));
  const origin = host.url.replace(/\/$/, '');

  // Every device has a round in its history before one goes away.
  await eventually('a round of every device', 15000, async () =>
    (await getJson(`${host.url}api/devices`)).every((device) => device.rounds >= 1));

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, origin);
  await page.goto(host.url, { waitUntil: 'networkidle0' });
  const first = await shownRows(page);
  assert.deepEqual(first.map((row) => row.state), ['online', 'online', 'online']);

  await sims[2].stop();
  const stoppedAt = Date.now();
  // The page refreshes itself: no reload here.
  await page.waitForFunction(() => {
    const states = [...document.querySelectorAll('#devices tbody tr')].map((row) => row.cells[2].textContent);
    return states.filter((s) => s === 'online').length === 2 && states.filter((s) => s === 'offline').length === 1;
  }, { timeout: 10000, polling: 200 });
  const shownAfter = Date.now() - stoppedAt;
  const rows = await shownRows(page);
  const offline = rows.find((row) => row.state === 'offline');
  assert.equal(offline.dataId, '302');
  // Its port is closed, and loopback says so at once.
  assert.match(offline.lastCause, /^send failed: Connection refused at (binary|analog)-input \d+$/);
  assert.match(await page.$eval('#summary', (e) => e.textContent), /^3 devices: 2 online, 0 failing, 1 offline, 0 never polled$/);
  await screenshot(page, 'devices.png');
  t.diagnostic(`offline shown ${shownAfter} ms after its simulator stopped`);

  // The device page of a device that polls on.
  await page.goto(`${host.url}device/300`, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => document.getElementById('chart').dataset.drawnRows !== undefined, { timeout: 10000 });
  const drawn = await page.$eval('#chart', (chart) => ({
    rows: Number(chart.dataset.rows),
    drawnRows: Number(chart.dataset.drawnRows),
    canvases: chart.querySelectorAll('canvas').length,
    legend: document.getElementById('chart-legend').textContent,
  }));
  assert.ok(drawn.rows >= 1, 'the chart has history rows');
  assert.equal(drawn.drawnRows, drawn.rows, 'dygraphs drew every row it was given');
  assert.ok(drawn.canvases >= 1, 'the chart is drawn on a canvas');
  assert.match(drawn.legend, /analog-input 3000244/);
  const points = await page.$$eval('#points tbody tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent).join(' ')));
  assert.equal(points.length, 23);
  assert.match(points[0], /^binary-input 3000253 (active|inactive)$/);
  assert.match(points[19], /^analog-input 3000244 -?\d/);
  assert.ok((await page.$$('#events li')).length >= 1, 'the device page lists its last events');
  await screenshot(page, 'device.png');

  // The chart's rows are the history's rows of the same range.
  const history = await getJson(`${host.url}api/devices/300/history`);
  assert.ok(history.rows.length >= drawn.rows);

  assert.deepEqual(faults, [], 'no console error, failed request or request elsewhere');
});
