'use strict';
// A capture of loopback UDP on chosen ports with dumpcap, the capture engine
// of Wireshark, so tshark can judge it afterwards.

const { spawn } = require('node:child_process');
const path = require('node:path');
const { setTimeout: sleep } = require('node:timers/promises');

// dumpcap says "File: ..." once its capture handle is open; a short grace
// after that covers the kernel attaching the filter.
const ATTACH_GRACE_MS = 300;
const FLUSH_GRACE_MS = 300;

async function startLoopbackCapture(directory, ports) {
  const file = path.join(directory, 'capture.pcapng');
  const filter = ports.map((port) => `udp port ${port}`).join(' or ');
  const dumpcap = spawn('dumpcap', ['-q', '-i', 'lo', '-f', filter, '-w', file], { stdio: ['ignore', 'ignore', 'pipe'] });
  let diagnostics = '';
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`dumpcap did not start within 5 s: ${diagnostics}`)), 5000);
    dumpcap.once('exit', (code) => reject(new Error(`dumpcap exited with ${code}: ${diagnostics}`)));
    dumpcap.stderr.on('data', (chunk) => {
      diagnostics += chunk;
      if (diagnostics.includes('File:')) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  await sleep(ATTACH_GRACE_MS);

  return {
    file,
    // Ends the capture and resolves once the file is complete.
    async stop() {
      await sleep(FLUSH_GRACE_MS);
      const exited = new Promise((resolve) => dumpcap.once('exit', resolve));
      dumpcap.kill('SIGINT');
      await exited;
      return file;
    },
  };
}

module.exports = { startLoopbackCapture };
