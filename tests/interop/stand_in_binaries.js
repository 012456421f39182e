'use strict';
// The stand-in host's programs under test, spawned with a bound lifetime so
// that a hung peer fails the test instead of stalling the suite.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const readline = require('node:readline');

function requiredProgram(variable) {
  const program = process.env[variable];
  if (!program || !fs.existsSync(program)) {
    throw new Error(`${variable} must name the built program (got ${JSON.stringify(program)})`);
  }
  return program;
}

// A directory of its own for the test, removed when the test ends.
function scratchDirectory(t, prefix = 'interop-') {
  const directory = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  t.after(() => fs.rmSync(directory, { recursive: true, force: true }));
  return directory;
}

// Starts bacnet-sim on a free loopback port with the given values and faults;
// resolves once it says where it listens.
function startBacnetSim(t, { values, errorPoints = [], silentPoints = [], deviceInstance }) {
  const directory = scratchDirectory(t);
  const valuesFile = path.join(directory, 'values.json');
  fs.writeFileSync(valuesFile, JSON.stringify(Object.fromEntries(values)));
  const args = ['--bind', '127.0.0.1:0', '--values', valuesFile];
  if (deviceInstance !== undefined) args.push('--device-instance', String(deviceInstance));
  for (const point of errorPoints) args.push('--error-instance', String(point.instance));
  for (const point of silentPoints) args.push('--drop-instance', String(point.instance));

  const sim = spawn(requiredProgram('BACNET_SIM'), args, { stdio: ['ignore', 'pipe', 'inherit'] });
  t.after(() => sim.kill('SIGTERM'));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('bacnet-sim did not say where it listens within 5 s')), 5000);
    sim.once('exit', (code) => reject(new Error(`bacnet-sim exited with ${code} before listening`)));
    readline.createInterface({ input: sim.stdout }).on('line', (line) => {
      const listening = /^listening (\d+\.\d+\.\d+\.\d+:\d+)$/.exec(line);
      if (!listening) return;
      clearTimeout(timer);
      resolve({ address: listening[1], port: Number(listening[1].split(':')[1]) });
    });
  });
}

// Runs zevo-host with one device polling `peerAddress` and returns its exit
// status, its standard output as lines and the records it posted. It ends
// by itself (`rounds`, `seconds`) or, with `stopAtLine`, by SIGTERM once a
// line of its output matches: waiting for the line rather than for a time
// keeps a loaded machine from ending the run before the pass got there.
// `onLine` is called with each line of its output as it comes.
function runZevoHost(t, { peerAddress, dataId = 300, apduTimeoutMs = 1000, rounds, seconds, stopAtLine, onLine }) {
  const directory = scratchDirectory(t);
  const configFile = path.join(directory, 'config.json');
  const recordsFile = path.join(directory, 'records.jsonl');
  fs.writeFileSync(configFile, JSON.stringify({
    bind: '127.0.0.1:0',
    devices: [{ dataId, address: peerAddress, apduTimeoutMs, settings: { appSetting: { b_mode: '0' } } }],
  }));
  const args = ['--config', configFile, '--records', recordsFile, '--history', path.join(directory, 'history.db')];
  if (rounds !== undefined) args.push('--rounds', String(rounds));
  if (seconds !== undefined) args.push('--seconds', String(seconds));

  const host = spawn(requiredProgram('ZEVO_HOST'), args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  let stopping = false;
  let partLine = '';
  host.stdout.on('data', (chunk) => {
    stdout += chunk;
    if (onLine) {
      const lines = (partLine + chunk).split('\n');
      partLine = lines.pop();
      lines.forEach(onLine);
    }
    if (stopAtLine && !stopping && stdout.split('\n').some((line) => stopAtLine.test(line))) {
      stopping = true;
      host.kill('SIGTERM');
    }
  });
  host.stderr.on('data', (chunk) => { stderr += chunk; });
  // Only a hung run meets this bound; a slow one under load stays within it.
  const limitMs = 60000;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      host.kill('SIGKILL');
      reject(new Error(`zevo-host still running after ${limitMs} ms; stderr: ${stderr}`));
    }, limitMs);
    host.once('exit', (status) => {
      clearTimeout(timer);
      const records = fs.existsSync(recordsFile)
        ? fs.readFileSync(recordsFile, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line))
        : [];
      resolve({ status, lines: stdout.split('\n').filter(Boolean), stderr, records });
    });
  });
}

module.exports = { requiredProgram, scratchDirectory, startBacnetSim, runZevoHost };
