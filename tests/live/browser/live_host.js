'use strict';
// A running zevo-host with its live view, polling simulators of its own,
// for the live view's tests: each piece stopped when its test ends.

const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const readline = require('node:readline');

const interop = require('../../interop/stand_in_binaries.js');

const { requiredProgram } = interop;
const scratchDirectory = (t) => interop.scratchDirectory(t, 'live-view-');

function lineMatching(stream, pattern, what, limitMs, exited) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${what}: nothing within ${limitMs} ms`)), limitMs);
    exited.then((code) => { clearTimeout(timer); reject(new Error(`${what}: exited with ${code} first`)); });
    readline.createInterface({ input: stream }).on('line', (line) => {
      const match = pattern.exec(line);
      if (match) {
        clearTimeout(timer);
        resolve(match);
      }
    });
  });
}

function startProcess(t, program, args) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve(code ?? signal)));
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    return exited;
  };
  t.after(stop);
  return { child, exited, stop, stderr: () => stderr };
}

// bacnet-sim on loopback, with `args` (faults, values), on `port` or a
// free one.
async function startSimulator(t, { args = [], port = 0 } = {}) {
  const sim = startProcess(t, requiredProgram('BACNET_SIM'), ['--bind', `127.0.0.1:${port}`, ...args]);
  const [, address] = await lineMatching(sim.child.stdout, /^listening (\d+\.\d+\.\d+\.\d+:\d+)$/, 'bacnet-sim', 5000, sim.exited);
  return { address, stop: sim.stop };
}

// A port for equipment that a test stops and starts again: below the
// kernel's ephemeral range, so that no socket bound to port 0 (every
// device connects one) takes it while the equipment is down.
function restartablePort() {
  const [first] = fs.readFileSync('/proc/sys/net/ipv4/ip_local_port_range', 'utf8').trim().split(/\s+/).map(Number);
  if (!(first > 2048)) throw new Error('the ephemeral port range leaves no port below it');
  return 1024 + Math.floor(Math.random() * (first - 1024));
}

// zevo-host with one device per address (data ids from 300; a null address
// gives a device that polls nothing), its live view
// on a free loopback port, records, events and history in a scratch
// directory (or `directory`, for a host started again on the files of one
// before); with `verbose`, a line on standard error for every failed pass;
// without `events`, no events file; `names[i]`, where given, is the
// configured name of the i-th device, and `labels[i]` its configured
// `name` and `points`. `reload({ leftOut })` writes the file again
// without the devices of the data ids `leftOut`, and tells the host with
// SIGHUP.
async function startHost(t, addresses, {
  apduTimeoutMs = 500, verbose = false, events = true, directory = scratchDirectory(t), names = [], labels = [],
} = {}) {
  const files = {
    config: path.join(directory, 'config.json'),
    records: path.join(directory, 'records.jsonl'),
    events: path.join(directory, 'events.jsonl'),
    history: path.join(directory, 'history.db'),
  };
  const writeConfig = (leftOut = []) => fs.writeFileSync(files.config, JSON.stringify({
    bind: '127.0.0.1:0',
    devices: addresses.map((address, i) => ({
      dataId: 300 + i, ...(address ? { address } : {}), ...(names[i] ? { name: names[i] } : {}),
      ...(labels[i] || {}), apduTimeoutMs, settings: { appSetting: { b_mode: '0' } },
    })).filter((device) => !leftOut.includes(device.dataId)),
  }));
  writeConfig();
  const host = startProcess(t, requiredProgram('ZEVO_HOST'), [
    '--config', files.config, '--records', files.records, ...(events ? ['--events', files.events] : []),
    '--history', files.history, '--http', '127.0.0.1:0', ...(verbose ? ['--verbose'] : []),
  ]);
  host.child.stdout.resume();
  const [, url] = await lineMatching(host.child.stderr, /^zevo-host: live view at (http:\/\/127\.0\.0\.1:\d+\/)$/, 'zevo-host', 5000, host.exited);
  const reload = ({ leftOut = [] } = {}) => {
    writeConfig(leftOut);
    host.child.kill('SIGHUP');
  };
  return { url, files, directory, stop: host.stop, reload, stderr: host.stderr };
}

async function getJson(url) {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`${url}: ${answer.status}`);
  return answer.json();
}

async function getText(url) {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`${url}: ${answer.status}`);
  return answer.text();
}

// Polls `probe` until it returns something truthy, or fails after `limitMs`.
async function eventually(what, limitMs, probe) {
  const end = Date.now() + limitMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) throw new Error(`${what}: not within ${limitMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

function jsonLines(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : [];
}

// Runs a program to its end; resolves with its status and output.
function run(program, args, options = {}) {
  return new Promise((resolve) => {
    execFile(program, args, { maxBuffer: 64 * 1024 * 1024, ...options }, (error, stdout, stderr) => {
      resolve({ status: error ? (error.code ?? 1) : 0, stdout, stderr });
    });
  });
}

module.exports = { requiredProgram, scratchDirectory, startSimulator, restartablePort, startHost, getJson, getText, eventually, jsonLines, run };
