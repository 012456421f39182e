'use strict';
// A device that a reload takes out of the host's configuration, in
// Debian's chromium: its open page says so in words with the way back to
// every device, instead of an error; it looks again no oftener than every
// 30 s, and shows the device again once a reload adds it back. Opened
// afresh meanwhile, its page is a 404 page in words. The JSON of a removed
// device stays a plain 404.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startSimulator, startHost, getJson, eventually } = require('./live_host');
const { startBrowser, watchedPage, screenshot } = require('./browser');

// What the device page shows of the device and of its absence.
function shownState(page) {
  return page.evaluate(() => ({
    gone: !document.getElementById('gone').hidden,
    statusShown: !document.getElementById('status').hidden,
    mainShown: !document.querySelector('main').hidden,
    problem: document.getElementById('problem').hidden ? '' : document.getElementById('problem').textContent,
    title: document.title,
  }));
}

// A 404 of the removed device is what this test makes happen; chromium
// logs each one as a console error.
const expectedMiss = (fault) => /status of 404 .*\/(api\/devices|device)\/301(\/|\?|\))/.test(fault);

test('a device a reload removes: its page says so, looks again slowly, and comes back with it', async (t) => {
  const sims = await Promise.all([startSimulator(t), startSimulator(t)]);
  const host = await startHost(t, sims.map((sim) => sim.address));
  const origin = host.url.replace(/\/$/, '');
  await eventually('a round of each device', 15000, async () => {
    const devices = await getJson(`${host.url}api/devices`);
    return devices.length === 2 && devices.every((device) => device.rounds >= 1);
  });

  const browser = await startBrowser(t);
  const { page, faults } = await watchedPage(browser, origin);
  // Every answer the page gets about device 301, its status and when.
  const looks = [];
  page.on('response', (response) => {
    if (new URL(response.url()).pathname.startsWith('/api/devices/301')) {
      looks.push({ url: response.url(), status: response.status(), at: Date.now() });
    }
  });
  await page.goto(`${host.url}device/301`, { waitUntil: 'networkidle0' });
  await page.waitForFunction(() => Number(document.getElementById('rounds').textContent) >= 1, { timeout: 10000 });
  const present = { gone: false, statusShown: true, mainShown: true, problem: '', title: 'zevo-host · device 301' };
  assert.deepEqual(await shownState(page), present);

  host.reload({ leftOut: [301] });
  await page.waitForFunction(() => !document.getElementById('gone').hidden, { timeout: 15000, polling: 200 });
  assert.deepEqual(await shownState(page), {
    gone: true, statusShown: false, mainShown: false, problem: '', title: 'zevo-host · device 301 (removed)',
  });
  const notice = await page.$eval('#gone', (gone) => gone.innerText);
  assert.match(notice, /^No longer in this host's configuration\n/);
  assert.match(notice, /has removed device 301\. This page checks every 30 s /);
  assert.equal(await page.$eval('#gone a', (link) => link.getAttribute('href')), '/');
  await screenshot(page, 'device-removed.png');
  const api = await fetch(`${host.url}api/devices/301`);
  assert.equal(api.status, 404);
  assert.equal(await api.text(), '404 Not Found\n');

  // Opened afresh: a 404 page that reads as one, whose link leads to the
  // page of every device, which no longer lists it.
  const fresh = await watchedPage(browser, origin);
  const answer = await fresh.page.goto(`${host.url}device/301`, { waitUntil: 'networkidle0' });
  assert.equal(answer.status(), 404);
  assert.equal(await fresh.page.title(), 'zevo-host · no device 301');
  assert.match(await fresh.page.$eval('main', (main) => main.innerText),
    /This host has no device with data id 301: a reload of the host's configuration may have removed it/);
  await screenshot(fresh.page, 'device-not-configured.png');
  await Promise.all([fresh.page.waitForNavigation({ waitUntil: 'networkidle0' }), fresh.page.click('main a')]);
  assert.equal(fresh.page.url(), host.url);
  assert.deepEqual(await fresh.page.$$eval('#devices tbody tr', (rows) => rows.map((row) => row.cells[0].textContent)),
    ['300']);

  host.reload();
  await eventually('device 301 configured again', 15000, async () => (await fetch(`${host.url}api/devices/301`)).ok);
  await page.waitForFunction(() => document.getElementById('gone').hidden &&
    Number(document.getElementById('rounds').textContent) >= 1, { timeout: 75000, polling: 500 });
  assert.deepEqual(await shownState(page), present);

  // From its first miss to the look that found it again, the page asked
  // about the device no oftener than every 30 s (less a margin for the
  // time the browser's events take to reach this process).
  const firstMiss = looks.findIndex((look) => look.status === 404);
  const found = looks.findIndex((look, i) => i > firstMiss && look.status === 200);
  assert.ok(firstMiss >= 0 && found > firstMiss, JSON.stringify(looks));
  for (let i = firstMiss + 1; i <= found; i += 1) {
    assert.ok(looks[i].at - looks[i - 1].at >= 25000, JSON.stringify(looks.slice(firstMiss, found + 1)));
  }
  assert.deepEqual([...faults, ...fresh.faults].filter((fault) => !expectedMiss(fault)), []);
  t.diagnostic(`looks while removed: ${found - firstMiss}; console notes of the misses: ${faults.length + fresh.faults.length}`);
});
