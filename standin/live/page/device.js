'use strict';
// One device's page: its status, its binary inputs, its latest record and
// last events from /api/devices/N, and a trend of each analog input from
// its saved history, each on a chart of its own with its units, drawn by
// dygraphs. Every text goes in through textContent. A device that a reload
// takes out of the host's configuration is told as such, and looked for
// again slowly, so that the page comes back if a reload adds it again.

(() => {
  const REFRESH_MS = 5000;
  // A removed device is mostly gone for good: six of its cycles between
  // looks, not one, yet soon enough for one put back.
  const GONE_REFRESH_MS = 30000;
  // A device polls every 5 s: a span of more than two cycles without a
  // saved row is a gap in the line, not a line drawn across it.
  const GAP_MS = 2 * 5000;
  const FIRST_BINARY = 3000253;
  const BINARY_INPUTS = 19;
  const ANALOG_INPUTS = [3000244, 3000245, 3000246, 3000247];
  const dataId = decodeURIComponent(location.pathname.split('/')[2] || '');
  const problem = document.getElementById('problem');
  const range = document.getElementById('range');
  const from = document.getElementById('from');
  const to = document.getElementById('to');
  const chartNote = document.getElementById('chart-note');
  // The configured names and units by point key ("ai3000244"); empty
  // where the host gives none.
  let pointLabels = {};
  // Whether the host's configuration no longer holds the device.
  let gone = false;
  // Each analog input's chart by instance, there for a look in the
  // browser's developer tools too.
  const trends = new Map();
  window.deviceTrends = trends;

  document.getElementById('data-id').textContent = dataId;
  document.getElementById('gone-data-id').textContent = dataId;
  document.title = `zevo-host · device ${dataId}`;

  function text(id, value) { document.getElementById(id).textContent = value; }
  const two = (n) => String(n).padStart(2, '0');

  // The browser's local time as a datetime-local input shows it,
  // YYYY-MM-DDTHH:MM:SS.
  function localText(date) {
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}T${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
  }

  // A range's edge as the host takes it: local time with its UTC offset, so
  // that a host in another zone reads the same instant.
  function zonedText(date) {
    const east = -date.getTimezoneOffset();
    const minutes = Math.abs(east);
    return `${localText(date)}${east < 0 ? '-' : '+'}${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
  }

  // The time axis in the page's own words: HH:MM, with seconds where the
  // tick has them, and the date at midnight.
  function axisTime(date) {
    if (date.getHours() === 0 && date.getMinutes() === 0 && date.getSeconds() === 0) {
      return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
    }
    const seconds = date.getSeconds() === 0 ? '' : `:${two(date.getSeconds())}`;
    return `${two(date.getHours())}:${two(date.getMinutes())}${seconds}`;
  }

  function showProblem(message) {
    problem.textContent = message;
    problem.hidden = !message;
  }

  // The device out of the host's configuration: its last figures are not
  // its present ones, so the notice stands in their place.
  function showGone(removed) {
    gone = removed;
    document.getElementById('gone').hidden = !removed;
    document.getElementById('status').hidden = removed;
    document.querySelector('main').hidden = removed;
    document.title = `zevo-host · device ${dataId}${removed ? ' (removed)' : ''}`;
  }

  // A failed look in the page's words. Both of the page's API targets
  // answer 404 for a data id the configuration no longer holds; a host
  // that does not answer says nothing of the device, so whether it is
  // gone stays as it was.
  function showTrouble(error) {
    if (error.status === 404) {
      showGone(true);
      showProblem('');
    } else {
      showProblem(error.status ? error.message : `No answer from the host: ${error.message}`);
    }
  }

  const keyOf = (point) => `${point.object === 'binary-input' ? 'bi' : 'ai'}${point.instance}`;
  const labelOf = (key) => pointLabels[key] || {};

  function recentShare(recent) {
    if (!recent || recent.of === 0) return '–';
    return `${Math.floor((100 * recent.completed) / recent.of)} % of ${recent.of}`;
  }

  // An event as an operator reads it, not as the plug-in called it.
  function eventWords(event) {
    const args = event.args || {};
    const count = (n, one, many) => `${n} ${n === 1 ? one : many}`;
    switch (event.name) {
      case 'InitSetting': return 'settings read';
      case 'Reset': return 'reset';
      case 'SendSP': return 'record posted';
      case 'SaveDeviceHistory': return 'history saved';
      case 'CheckThreshold': return `threshold check of ${args.signalName}: ${args.value}`;
      case 'CheckThresholdBool':
        return `alarm ${args.active ? 'raised' : 'cleared'} for ${args.signalName}: ${args.description || args.value}`;
      case 'CheckAOReport': return `analog report of ${args.signalId}: ${args.value}`;
      case 'DoBatchCheckThreshold': return `threshold check of ${count((args.ruleValues || []).length, 'rule', 'rules')}`;
      case 'Send_Read_Property_Request_Address': return `read of instance ${args.instance} ${args.sent ? 'sent' : 'not sent'}`;
      case 'Receive': return args.received ? 'answer received' : 'no answer';
      default: return String(event.name);
    }
  }

  function showStatus(device, name) {
    text('name', name || '');
    text('address', device.address);
    const state = document.getElementById('state');
    state.textContent = device.state;
    state.className = `state ${device.state.replace(' ', '-')}`;
    text('last-round', device.lastRound || '–');
    text('last-cause', device.lastCause || '–');
    text('rounds', String(device.rounds));
    text('failed-passes', String(device.failedPasses));
    text('recent-passes', recentShare(device.recentPasses));
  }

  function showBinaryInputs(record) {
    const byInstance = new Map((record ? record.points : [])
      .filter((p) => p.object === 'binary-input').map((p) => [p.instance, p.value]));
    const items = document.createDocumentFragment();
    for (let k = 0; k < BINARY_INPUTS; k += 1) {
      const instance = FIRST_BINARY + k;
      const value = byInstance.get(instance) || 'unknown';
      const item = document.createElement('li');
      item.className = `binary ${/^(active|inactive)$/.test(value) ? value : 'unknown'}`;
      item.dataset.instance = String(instance);
      item.dataset.value = value;
      const title = document.createElement('span');
      title.className = 'binary-name';
      title.textContent = labelOf(`bi${instance}`).name || String(instance);
      const shown = document.createElement('span');
      shown.className = 'binary-value';
      shown.textContent = value;
      item.title = `binary-input ${instance}`;
      item.append(title, shown);
      items.appendChild(item);
    }
    document.getElementById('binary-inputs').replaceChildren(items);
  }

  function showRecord(record) {
    const rows = document.createDocumentFragment();
    if (record) {
      text('record-time', record.from === 'history'
        ? `The newest saved row, from before this host started: the round of ${record.time}, saved ${record.savedAt}.`
        : `Posted for the round of ${record.time}.`);
      for (const point of record.points) {
        const label = labelOf(keyOf(point));
        const row = document.createElement('tr');
        const cells = [[point.object], [String(point.instance), 'number'], [label.name || '–'], [point.value], [label.units || '']];
        for (const [value, className] of cells) {
          const td = row.insertCell();
          td.textContent = value;
          if (className) td.className = className;
        }
        rows.appendChild(row);
      }
    } else {
      text('record-time', 'No record posted or saved yet.');
    }
    document.querySelector('#points tbody').replaceChildren(rows);
  }

  function showEvents(events) {
    const section = document.getElementById('events-section');
    // A host that writes no events has none to show.
    section.hidden = !Array.isArray(events);
    const items = document.createDocumentFragment();
    for (const event of (events || []).slice().reverse()) {
      const item = document.createElement('li');
      item.textContent = eventWords(event);
      items.appendChild(item);
    }
    document.getElementById('events').replaceChildren(items);
  }

  function showDevice(answer) {
    const device = answer.device;
    pointLabels = answer.points || device.points || {};
    showStatus(device, answer.name !== undefined ? answer.name : device.name);
    showBinaryInputs(answer.record);
    showRecord(answer.record);
    showEvents(answer.events);
    for (const instance of ANALOG_INPUTS) trendTitle(instance);
  }

  function chosenRange() {
    if (range.value === 'custom') {
      return { since: from.value ? new Date(from.value) : null, until: to.value ? new Date(to.value) : null };
    }
    return { since: new Date(Date.now() - Number(range.value) * 1000), until: null };
  }

  // One chart's box per analog input, made once.
  function trendBox(instance) {
    let box = document.getElementById(`trend-${instance}`);
    if (box) return box;
    box = document.createElement('figure');
    box.id = `trend-${instance}`;
    box.className = 'trend';
    box.dataset.instance = String(instance);
    const caption = document.createElement('figcaption');
    const chart = document.createElement('div');
    chart.className = 'chart';
    box.append(caption, chart);
    document.getElementById('trends').appendChild(box);
    return box;
  }

  function trendTitle(instance) {
    const box = trendBox(instance);
    const label = labelOf(`ai${instance}`);
    const name = label.name ? ` · ${label.name}` : '';
    box.querySelector('figcaption').textContent = `analog-input ${instance}${name}`;
    return label.units || 'no units configured';
  }

  // The series of one analog input: a point per saved row, and a break
  // (a null) wherever rows lie more than GAP_MS apart.
  function seriesOf(rows, index) {
    const data = [];
    const gaps = [];
    let last = null;
    for (const row of rows) {
      const at = new Date(row.savedAt);
      if (last !== null && at - last > GAP_MS) {
        data.push([new Date((last.getTime() + at.getTime()) / 2), null]);
        gaps.push([last.getTime(), at.getTime()]);
      }
      const value = row.ai ? row.ai[index] : null;
      data.push([at, typeof value === 'number' ? value : null]);
      last = at;
    }
    return { data, gaps };
  }

  function drawTrend(instance, index, rows, span) {
    const units = trendTitle(instance);
    const box = trendBox(instance);
    const chartBox = box.querySelector('.chart');
    const { data, gaps } = seriesOf(rows, index);
    box.dataset.rows = String(rows.length);
    box.dataset.gaps = JSON.stringify(gaps);
    box.dataset.units = units;
    let chart = trends.get(instance);
    if (data.length === 0) {
      if (chart) { chart.destroy(); trends.delete(instance); }
      chartBox.replaceChildren();
      box.dataset.drawnRows = '0';
      return;
    }
    const options = {
      labels: ['time', `analog-input ${instance}`],
      ylabel: units,
      legend: 'follow',
      connectSeparatedPoints: false,
      // A lone row between two gaps still shows, as a dot.
      drawGapEdgePoints: true,
      colors: ['#1f5f8b'],
      dateWindow: span,
      axes: { x: { axisLabelFormatter: axisTime, axisLabelWidth: 70, pixelsPerLabel: 90 } },
      drawCallback: (graph) => { box.dataset.drawnRows = String(graph.numRows()); },
    };
    if (chart) {
      chart.updateOptions({ file: data, ...options });
    } else {
      chart = new Dygraph(chartBox, data, options);
      trends.set(instance, chart);
    }
  }

  async function getJson(url) {
    const answer = await fetch(url, { cache: 'no-store' });
    if (!answer.ok) {
      throw Object.assign(new Error(`${url}: the host answered ${answer.status}`), { status: answer.status });
    }
    return answer.json();
  }

  async function refreshChart() {
    if (typeof Dygraph === 'undefined') {
      chartNote.textContent = 'The chart library is missing on the host (Debian package libjs-dygraphs).';
      return;
    }
    const { since, until } = chosenRange();
    const query = new URLSearchParams();
    if (since) query.set('since', zonedText(since));
    if (until) query.set('until', zonedText(until));
    const history = await getJson(`/api/devices/${encodeURIComponent(dataId)}/history?${query}`);
    const rows = history.rows;
    // The axis spans the range asked for: one that ends now ends now,
    // however long ago the last row was saved.
    const end = until ? until.getTime() : Date.now();
    const start = since ? since.getTime() : (rows.length ? new Date(rows[0].savedAt).getTime() : end - 3600 * 1000);
    ANALOG_INPUTS.forEach((instance, index) => drawTrend(instance, index, rows, [start, end]));
    chartNote.textContent = rows.length === 0 ? 'No saved rows in this range.' : `${rows.length} saved rows.`;
    if (history.more) chartNote.textContent += ' More rows lie in this range than one answer holds: choose a shorter one.';
  }

  async function refresh() {
    try {
      showDevice(await getJson(`/api/devices/${encodeURIComponent(dataId)}`));
      // Shown before the charts draw, so that they draw at their size.
      showGone(false);
      // A fixed range does not move; a "last …" range follows the clock.
      if (range.value !== 'custom' || trends.size === 0) await refreshChart();
      showProblem('');
    } catch (error) {
      showTrouble(error);
    } finally {
      setTimeout(refresh, gone ? GONE_REFRESH_MS : REFRESH_MS);
    }
  }

  range.addEventListener('change', () => {
    const custom = range.value === 'custom';
    if (custom && !from.value) {
      from.value = localText(new Date(Date.now() - 3600 * 1000));
      to.value = localText(new Date());
    }
    if (!custom) refreshChart().catch(showTrouble);
  });
  document.getElementById('show').addEventListener('click', () => {
    range.value = 'custom';
    refreshChart().catch(showTrouble);
  });
  refresh();
})();
