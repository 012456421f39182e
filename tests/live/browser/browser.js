'use strict';
// Debian's chromium, headless, driven over the DevTools protocol by
// puppeteer-core: no browser is downloaded.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

async function startBrowser(t) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'live-view-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  ];
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args, userDataDir: profile });
  t.after(async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  return browser;
}

// A page that notes every console error, failed request and request to
// anything but `origin` (a data: URL, such as chromium's own icons of its
// form controls, goes nowhere).
async function watchedPage(browser, origin) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const faults = [];
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()} (${message.location()?.url})`);
  });
  page.on('pageerror', (error) => faults.push(`page error: ${error.message}`));
  page.on('requestfailed', (request) => faults.push(`request failed: ${request.url()} ${request.failure()?.errorText}`));
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(`${origin}/`) && !url.startsWith('data:')) faults.push(`request elsewhere: ${request.url()}`);
  });
  return { page, faults };
}

// The whole page as a PNG in SCREENSHOT_DIR, when the run names one.
async function screenshot(page, name) {
  const directory = process.env.SCREENSHOT_DIR;
  if (!directory) return;
  fs.mkdirSync(directory, { recursive: true });
  await page.screenshot({ path: path.join(directory, name), fullPage: true });
}

module.exports = { startBrowser, watchedPage, screenshot };
