'use strict';
// One device's page: its status, latest record and last events from
// /api/devices/N, and the trend of its four analog inputs from its saved
// history, drawn by dygraphs. Every text goes in through textContent.

(() => {
  const REFRESH_MS = 5000;
  const dataId = decodeURIComponent(location.pathname.split('/')[2] || '');
  const problem = document.getElementById('problem');
  const range = document.getElementById('range');
  const from = document.getElementById('from');
  const to = document.getElementById('to');
  const chartBox = document.getElementById('chart');
  const chartNote = document.getElementById('chart-note');
  let chart = null;
  let analogLabels = ['analog-input 3000244', 'analog-input 3000245', 'analog-input 3000246', 'analog-input 3000247'];

  document.getElementById('data-id').textContent = dataId;
  document.title = `zevo-host · device ${dataId}`;

  function text(id, value) { document.getElementById(id).textContent = value; }

  // The browser's local time as a datetime-local input shows it,
  // YYYY-MM-DDTHH:MM:SS.
  function localText(date) {
    const two = (n) => String(n).padStart(2, '0');
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
  }

  // A range's edge as the host takes it: local time with its UTC offset, so
  // that a host in another zone reads the same instant.
  function zonedText(date) {
    const two = (n) => String(n).padStart(2, '0');
    const east = -date.getTimezoneOffset();
    const minutes = Math.abs(east);
    return `${localText(date)}${east < 0 ? '-' : '+'}${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
  }

  // The time axis in the page's own words: HH:MM, with seconds where the
  // tick has them, and the date at midnight.
  function axisTime(date) {
    const two = (n) => String(n).padStart(2, '0');
    if (date.getHours() === 0 && date.getMinutes() === 0 && date.getSeconds() === 0) {
      return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
    }
    const seconds = date.getSeconds() === 0 ? '' : `:${two(date.getSeconds())}`;
    return `${two(date.getHours())}:${two(date.getMinutes())}${seconds}`;
  }

  function localDate(textValue) {
    const [, y, mo, d, h, mi, s] = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$/.exec(textValue).map(Number);
    return new Date(y, mo - 1, d, h, mi, s);
  }

  function showProblem(message) {
    problem.textContent = message;
    problem.hidden = !message;
  }

  function showDevice(answer) {
    const device = answer.device;
    text('address', device.address);
    const state = document.getElementById('state');
    state.textContent = device.state;
    state.className = `state ${device.state.replace(' ', '-')}`;
    text('last-round', device.lastRound || '–');
    text('last-cause', device.lastCause || '–');
    text('rounds', String(device.rounds));
    text('failed-passes', String(device.failedPasses));

    const points = document.querySelector('#points tbody');
    const rows = document.createDocumentFragment();
    if (answer.record) {
      text('record-time', `Posted for the round of ${answer.record.time}`);
      for (const point of answer.record.points) {
        const row = document.createElement('tr');
        for (const [value, className] of [[point.object], [String(point.instance), 'number'], [point.value]]) {
          const td = row.insertCell();
          td.textContent = value;
          if (className) td.className = className;
        }
        rows.appendChild(row);
      }
      analogLabels = answer.record.points.filter((p) => p.object === 'analog-input').map((p) => `${p.object} ${p.instance}`);
    } else {
      text('record-time', 'No record posted yet.');
    }
    points.replaceChildren(rows);

    const events = document.createDocumentFragment();
    for (const event of answer.events.slice().reverse()) {
      const item = document.createElement('li');
      const args = Object.entries(event.args || {})
        .filter(([name]) => name !== 'hex')
        .map(([name, value]) => `${name}=${typeof value === 'object' ? JSON.stringify(value) : value}`);
      item.textContent = [event.name, ...args].join(' ');
      events.appendChild(item);
    }
    document.getElementById('events').replaceChildren(events);
  }

  function chosenRange() {
    if (range.value === 'custom') {
      const since = from.value && zonedText(new Date(from.value));
      const until = to.value && zonedText(new Date(to.value));
      return { since, until };
    }
    return { since: zonedText(new Date(Date.now() - Number(range.value) * 1000)), until: '' };
  }

  function drawChart(rows) {
    const data = rows.map((row) => [localDate(row.time), ...(row.ai || [null, null, null, null])]);
    chartBox.dataset.rows = String(data.length);
    if (data.length === 0) {
      if (chart) { chart.destroy(); chart = null; }
      chartBox.dataset.drawnRows = '0';
      chartNote.textContent = 'No saved rows in this range.';
      return;
    }
    chartNote.textContent = `${data.length} saved rows.`;
    const options = {
      labels: ['time', ...analogLabels],
      legend: 'always',
      labelsDiv: document.getElementById('chart-legend'),
      connectSeparatedPoints: false,
      axes: { x: { axisLabelFormatter: axisTime, axisLabelWidth: 70, pixelsPerLabel: 90 } },
      drawCallback: (graph) => { chartBox.dataset.drawnRows = String(graph.numRows()); },
    };
    if (chart) {
      chart.updateOptions({ file: data, ...options });
    } else {
      chart = new Dygraph(chartBox, data, options);
    }
  }

  async function getJson(url) {
    const answer = await fetch(url, { cache: 'no-store' });
    if (!answer.ok) throw new Error(`${url}: the host answered ${answer.status}`);
    return answer.json();
  }

  async function refreshChart() {
    if (typeof Dygraph === 'undefined') {
      chartNote.textContent = 'The chart library is missing on the host (Debian package libjs-dygraphs).';
      return;
    }
    const { since, until } = chosenRange();
    const query = new URLSearchParams();
    if (since) query.set('since', since);
    if (until) query.set('until', until);
    const history = await getJson(`/api/devices/${encodeURIComponent(dataId)}/history?${query}`);
    drawChart(history.rows);
    if (history.more) chartNote.textContent += ' More rows lie in this range than one answer holds: choose a shorter one.';
  }

  async function refresh() {
    try {
      showDevice(await getJson(`/api/devices/${encodeURIComponent(dataId)}`));
      // A fixed range does not move; a "last …" range follows the clock.
      if (range.value !== 'custom' || !chart) await refreshChart();
      showProblem('');
    } catch (error) {
      showProblem(`No answer from the host: ${error.message}`);
    } finally {
      setTimeout(refresh, REFRESH_MS);
    }
  }

  range.addEventListener('change', () => {
    const custom = range.value === 'custom';
    if (custom && !from.value) {
      from.value = localText(new Date(Date.now() - 3600 * 1000));
      to.value = localText(new Date());
    }
    if (!custom) refreshChart().catch((error) => showProblem(error.message));
  });
  document.getElementById('show').addEventListener('click', () => {
    range.value = 'custom';
    refreshChart().catch((error) => showProblem(error.message));
  });
  refresh();
})();
