'use strict';
// The live view's pages in Debian's chromium: three simulated devices, one
// answering an Error for one of its points, one stopped. The page of every
// device must tell online, failing and offline apart, each in a colour of
// its own, within 10 s, load nothing from elsewhere and log no error; the
// device page must show the binary inputs the equipment holds, a trend of
// each analog input on an axis of its own, and its events in words.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startSimulator, startHost, getJson, eventually, scratchDirectory } = require('./live_host');
const { startBrowser, watchedPage, screenshot } = require('./browser');

// The table's rows as the page shows them.
function shownRows(page) {
  return page.$$eval('#devices tbody tr', (rows) => rows.map((row) => {
    const cells = [...row.cells].map((cell) => cell.textContent);
    return {
      dataId: cells[0], name: cells[1], state: cells[3], lastCause: cells[5], rounds: Number(cells[6]), recent: cells[8],
      colour: getComputedStyle(row.cells[3]).color,
    };
  }));
}

// Binary inputs fixed by the simulator: every third one active.
const BINARY_VALUES = Array.from({ length: 19 }, (_, k) => (k % 3 === 0 ? 'active' : 'inactive'));

function valuesFile(t) {
  const file = path.join(scratchDirectory(t), 'values.json');
  const values = {};
  BINARY_VALUES.forEach((value, k) => { values[`3:${3000253 + k}`] = value === 'active' ? 1 : 0; });
  fs.writeFileSync(file, JSON.stringify(values));
  return file;
}

test('online, failing and offline devices: the pages tell them apart and load nothing from elsewhere', async (t) => {
  const sims = await Promise.all([
    startSimulator(t, { args: ['--values', valuesFile(t)] }),
    startSimulator(t, { args: ['--error-instance', '3000246'] }),
    startSimulator(t),
  ]);
  const host = await startHost(t, sims.map((sim) => sim.address));
  const origin = host.url.replace(/\/$/, '');

  // Every device but the failing one has a round before one goes away.
  await eventually('a round of 300 and 302, a failed pass of 301', 15000, async () => {
    const devices = await getJson(`${host.url}api/devices`);
    // The live view is up before the devices are: an empty list at first.
    return devices.length === 3 && devices[0].rounds >= 2 && devices[2].rounds >= 1 && devices[1].failedPasses >= 1;
  });

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, origin);
  await page.goto(host.url, { waitUntil: 'networkidle0' });
  const first = await shownRows(page);
  assert.deepEqual(first.map((row) => row.state), ['online', 'failing', 'online']);
  assert.match(first[1].lastCause, /^error device\/other at analog-input 3000246$/);
  assert.match(first[0].recent, /^100 % of \d+$/);
  assert.match(first[1].recent, /^0 % of \d+$/);

  await sims[2].stop();
  const stoppedAt = Date.now();
  // The page refreshes itself: no reload here.
  await page.waitForFunction(() => {
    const states = [...document.querySelectorAll('#devices tbody tr')].map((row) => row.cells[3].textContent);
    return states.join() === 'online,failing,offline';
  }, { timeout: 10000, polling: 200 });
  const shownAfter = Date.now() - stoppedAt;
  const rows = await shownRows(page);
  assert.equal(rows[2].dataId, '302');
  // Its port is closed, and loopback says so at once.
  assert.match(rows[2].lastCause, /^send failed: Connection refused at (binary|analog)-input \d+$/);
  assert.equal(new Set(rows.map((row) => row.colour)).size, 3, `a colour for each state: ${rows.map((row) => row.colour)}`);
  assert.match(await page.$eval('#summary', (e) => e.textContent), /^3 devices: 1 online, 1 failing, 1 offline, 0 never polled$/);
  await screenshot(page, 'devices.png');
  t.diagnostic(`offline shown ${shownAfter} ms after its simulator stopped`);

  // The device page of a device that polls on.
  await page.goto(`${host.url}device/300`, { waitUntil: 'networkidle0' });
  await page.select('#range', '900');
  await page.waitForFunction(() => [...document.querySelectorAll('.trend')].length === 4 &&
    [...document.querySelectorAll('.trend')].every((trend) => Number(trend.dataset.drawnRows) >= 2), { timeout: 15000 });
  const trends = await page.$$eval('.trend', (boxes) => boxes.map((box) => ({
    instance: box.dataset.instance,
    rows: Number(box.dataset.rows),
    canvases: box.querySelectorAll('canvas').length,
    yLabel: box.querySelector('.dygraph-ylabel')?.textContent,
    caption: box.querySelector('figcaption').textContent,
  })));
  assert.deepEqual(trends.map((trend) => trend.instance), ['3000244', '3000245', '3000246', '3000247']);
  for (const trend of trends) {
    assert.ok(trend.canvases >= 1, `${trend.instance} is drawn on a canvas of its own`);
    assert.equal(trend.yLabel, 'no units configured', `${trend.instance}'s axis names its units`);
    assert.equal(trend.caption, `analog-input ${trend.instance}`);
  }

  // The binary inputs are the equipment's, and the last record's.
  const shownBinary = await page.$$eval('#binary-inputs li', (items) => items.map((item) => item.dataset.value));
  assert.deepEqual(shownBinary, BINARY_VALUES);
  const record = (await getJson(`${host.url}api/devices/300`)).record;
  assert.deepEqual(record.points.slice(0, 19).map((point) => point.value), BINARY_VALUES);
  const points = await page.$$eval('#points tbody tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));
  assert.equal(points.length, 23);
  assert.deepEqual(points[0].slice(0, 2), ['binary-input', '3000253']);
  assert.match(points[19].join(' '), /^analog-input 3000244 – -?\d/);

  // Its events, newest first, as an operator says them.
  const events = await page.$$eval('#events li', (items) => items.map((item) => item.textContent));
  assert.ok(events.includes('history saved'), events.join(' | '));
  for (const event of events) {
    assert.doesNotMatch(event, /[A-Z][a-z]+[A-Z]|=|\[/, `an event in words: ${event}`);
  }
  await screenshot(page, 'device.png');

  assert.deepEqual(faults, [], 'no console error, failed request or request elsewhere');
});

test('a host that writes no events shows none on the device page', async (t) => {
  const sim = await startSimulator(t);
  const host = await startHost(t, [sim.address], { events: false });
  await eventually('a round', 15000, async () => (await getJson(`${host.url}api/devices`))[0]?.rounds >= 1);
  assert.equal((await getJson(`${host.url}api/devices/300`)).events, null);

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, host.url.replace(/\/$/, ''));
  await page.goto(`${host.url}device/300`, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => document.querySelectorAll('#binary-inputs li').length === 19, { timeout: 10000 });
  assert.equal(await page.$eval('#events-section', (section) => section.hidden), true);
  assert.deepEqual(faults, []);
});

test('configured names and units: the pages show them, two units are two axes', async (t) => {
  const sim = await startSimulator(t);
  const host = await startHost(t, [sim.address], {
    labels: [{
      name: 'AHU 1 supply',
      points: {
        bi3000253: { name: 'fan running' },
        ai3000244: { name: 'supply temperature', units: 'degrees-celsius' },
        ai3000245: { name: 'supply humidity', units: 'percent-relative-humidity' },
      },
    }],
  });
  await eventually('two rounds', 20000, async () => (await getJson(`${host.url}api/devices`))[0]?.rounds >= 2);

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, host.url.replace(/\/$/, ''));
  await page.goto(host.url, { waitUntil: 'networkidle0' });
  assert.deepEqual((await shownRows(page)).map((row) => row.name), ['AHU 1 supply']);

  await page.goto(`${host.url}device/300`, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => window.deviceTrends && window.deviceTrends.size === 4, { timeout: 15000 });
  const axes = await page.evaluate(() => [3000244, 3000245, 3000246, 3000247].map((instance) => {
    const box = document.getElementById(`trend-${instance}`);
    return {
      caption: box.querySelector('figcaption').textContent,
      yLabel: box.querySelector('.dygraph-ylabel').textContent,
      yRange: window.deviceTrends.get(instance).yAxisRange(),
    };
  }));
  assert.deepEqual(axes.map((axis) => axis.yLabel),
    ['degrees-celsius', 'percent-relative-humidity', 'no units configured', 'no units configured']);
  assert.deepEqual(axes.map((axis) => axis.caption), [
    'analog-input 3000244 · supply temperature', 'analog-input 3000245 · supply humidity',
    'analog-input 3000246', 'analog-input 3000247']);
  // Each axis spans its own values: the simulator's temperature and
  // humidity lie some 20 apart, and neither axis reaches the other's.
  const [temperature, humidity] = axes.map((axis) => axis.yRange);
  assert.ok(temperature[1] < humidity[0] || humidity[1] < temperature[0], JSON.stringify([temperature, humidity]));

  assert.equal(await page.$eval('#name', (e) => e.textContent), 'AHU 1 supply');
  assert.equal(await page.$eval('#binary-inputs li .binary-name', (e) => e.textContent), 'fan running');
  const points = await page.$$eval('#points tbody tr', (rows) => rows.map((row) => [...row.cells].map((c) => c.textContent)));
  assert.deepEqual([points[19][2], points[19][4]], ['supply temperature', 'degrees-celsius']);
  assert.deepEqual([points[22][2], points[22][4]], ['–', '']);
  assert.deepEqual(faults, []);
});
