'use strict';
// The page of every device with 10,000 of them: one polls a simulator, the
// others have no address and are never polled. The page shows them a page
// of rows at a time, pages, filters and searches over all of them, and
// says how long it took (a figure to read, not a limit to pass).

const test = require('node:test');
const assert = require('node:assert/strict');
const { startSimulator, startHost, getJson, eventually } = require('./live_host');
const { startBrowser, watchedPage } = require('./browser');

const DEVICES = 10000;

function pageState(page) {
  return page.evaluate(() => ({
    info: document.getElementById('page-info').textContent,
    dataIds: [...document.querySelectorAll('#devices tbody tr')].map((row) => Number(row.dataset.dataId)),
  }));
}

test('10,000 devices: the table pages, filters and searches over all of them', async (t) => {
  const sim = await startSimulator(t);
  const addresses = [sim.address, ...Array(DEVICES - 1).fill(null)];
  const host = await startHost(t, addresses);
  await eventually('every device known and the polled one online', 30000, async () => {
    const devices = await getJson(`${host.url}api/devices`);
    return devices.length === DEVICES && devices.find((device) => device.dataId === 300).state === 'online';
  });

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, host.url.replace(/\/$/, ''));
  const started = Date.now();
  await page.goto(host.url);
  await page.waitForFunction(
    (devices) => document.getElementById('summary').textContent === `${devices} devices: 1 online, 0 failing, 0 offline, ${devices - 1} never polled`,
    { timeout: 20000, polling: 50 }, DEVICES);
  t.diagnostic(`page of ${DEVICES} devices shown ${Date.now() - started} ms after it was asked for`);

  const first = await pageState(page);
  assert.equal(first.info, `page 1 of 100 (${DEVICES} shown)`);
  assert.deepEqual(first.dataIds, Array.from({ length: 100 }, (_, k) => 300 + k));

  await page.click('#next');
  const second = await pageState(page);
  assert.equal(second.info, `page 2 of 100 (${DEVICES} shown)`);
  assert.equal(second.dataIds[0], 400);

  await page.select('#state-filter', 'online');
  assert.deepEqual(await pageState(page), { info: 'page 1 of 1 (1 shown)', dataIds: [300] });

  await page.select('#state-filter', '');
  await page.type('#search', '1029');
  const found = await pageState(page);
  // 1029 itself and 10290 to 10299.
  assert.deepEqual(found.dataIds, [1029, ...Array.from({ length: 10 }, (_, k) => 10290 + k)]);
  assert.equal(found.info, 'page 1 of 1 (11 shown)');

  // What one refresh of the page fetches and parses.
  const fetched = await page.evaluate(async () => {
    const begun = performance.now();
    const devices = await (await fetch('/api/devices', { cache: 'no-store' })).json();
    return { ms: performance.now() - begun, count: devices.length };
  });
  assert.equal(fetched.count, DEVICES);
  t.diagnostic(`/api/devices fetched and parsed in the page in ${fetched.ms.toFixed(1)} ms`);

  assert.deepEqual(faults, [], 'no console error, failed request or request elsewhere');
});
