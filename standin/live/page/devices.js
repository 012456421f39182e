'use strict';
// The page of every device: its status from /api/devices, every 5 s, a page
// of rows at a time so that 10,000 devices stay quick. Every text goes in
// through textContent, never as markup.

(() => {
  const PAGE_ROWS = 100;
  const REFRESH_MS = 5000;

  const body = document.querySelector('#devices tbody');
  const stateFilter = document.getElementById('state-filter');
  const search = document.getElementById('search');
  const pageInfo = document.getElementById('page-info');
  const problem = document.getElementById('problem');
  let devices = [];
  let page = 0;

  function cell(row, text, className) {
    const td = row.insertCell();
    td.textContent = text;
    if (className) td.className = className;
    return td;
  }

  // "97 % of 100": the share of the last passes that completed, and of
  // how many, so that 1 of 1 is not read as 100 of 100.
  function recentShare(recent) {
    if (!recent || recent.of === 0) return '–';
    return `${Math.floor((100 * recent.completed) / recent.of)} % of ${recent.of}`;
  }

  function shown() {
    const state = stateFilter.value;
    const id = search.value.trim();
    const named = (device) => (device.name || '').toLowerCase().includes(id.toLowerCase());
    return devices.filter((device) => (!state || device.state === state) && (!id || String(device.dataId).startsWith(id) || named(device)));
  }

  function render() {
    const rows = shown();
    const pages = Math.max(1, Math.ceil(rows.length / PAGE_ROWS));
    page = Math.min(page, pages - 1);
    const fragment = document.createDocumentFragment();
    for (const device of rows.slice(page * PAGE_ROWS, (page + 1) * PAGE_ROWS)) {
      const row = document.createElement('tr');
      row.dataset.dataId = String(device.dataId);
      const link = document.createElement('a');
      link.href = `/device/${encodeURIComponent(device.dataId)}`;
      link.textContent = String(device.dataId);
      row.insertCell().appendChild(link);
      cell(row, device.name || '–', 'name');
      cell(row, device.address);
      cell(row, device.state, `state ${device.state.replace(' ', '-')}`);
      cell(row, device.lastRound || '–');
      cell(row, device.lastCause || '–', 'cause');
      cell(row, String(device.rounds), 'number');
      cell(row, String(device.failedPasses), 'number');
      cell(row, recentShare(device.recentPasses), 'number');
      fragment.appendChild(row);
    }
    body.replaceChildren(fragment);
    pageInfo.textContent = `page ${page + 1} of ${pages} (${rows.length} shown)`;
    document.getElementById('previous').disabled = page === 0;
    document.getElementById('next').disabled = page >= pages - 1;
  }

  function summarise() {
    const counts = { online: 0, failing: 0, offline: 0, 'never polled': 0 };
    for (const device of devices) counts[device.state] += 1;
    document.getElementById('summary').textContent =
      `${devices.length} devices: ${counts.online} online, ${counts.failing} failing, ${counts.offline} offline, ` +
      `${counts['never polled']} never polled`;
  }

  async function refresh() {
    try {
      const answer = await fetch('/api/devices', { cache: 'no-store' });
      if (!answer.ok) throw new Error(`the host answered ${answer.status}`);
      devices = await answer.json();
      problem.hidden = true;
      summarise();
      render();
      document.getElementById('updated').textContent = new Date().toLocaleTimeString();
    } catch (error) {
      problem.textContent = `No answer from the host: ${error.message}`;
      problem.hidden = false;
    } finally {
      setTimeout(refresh, REFRESH_MS);
    }
  }

  stateFilter.addEventListener('change', () => { page = 0; render(); });
  search.addEventListener('input', () => { page = 0; render(); });
  document.getElementById('previous').addEventListener('click', () => { page -= 1; render(); });
  document.getElementById('next').addEventListener('click', () => { page += 1; render(); });
  refresh();
})();
