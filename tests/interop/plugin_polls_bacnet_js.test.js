'use strict';
// The plug-in, run in zevo-host, polling equipment played by an independent
// BACnet stack (@bacnet-js/client), and the same cases against bacnet-sim:
// a full pass, an Error answer and a silent point must come out alike.

const test = require('node:test');
const assert = require('node:assert/strict');
const { passOrder, binaryInputs, analogInputs, pointKey, sampleValues, printedSampleValues } = require('./points');
const { startBacnetJsEquipment } = require('./bacnet_js_equipment');
const { startBacnetSim, runZevoHost } = require('./stand_in_binaries');

const DATA_ID = 300;

const peers = [
  {
    name: '@bacnet-js/client equipment',
    start: async (t, faults) => {
      const equipment = await startBacnetJsEquipment({ values: sampleValues, ...faults });
      t.after(() => equipment.close());
      return equipment.address;
    },
  },
  { name: 'bacnet-sim', start: async (t, faults) => (await startBacnetSim(t, { values: sampleValues, ...faults })).address },
];

// A full pass ends the run by itself after its round; a pass that fails is
// stopped once the plug-in has said so, before the next pass 5 s later.
// The time-outs are long enough that an answer slowed by a loaded machine
// is still an answer: only the silent point may use its time-out up.
const cases = [
  { name: 'full pass', faults: {}, run: { rounds: 1, apduTimeoutMs: 5000 }, status: 0, failedPoint: null },
  { name: 'Error answer', faults: { errorPoints: [analogInputs[2]] }, run: { stopAtLine: /^receive failed$/, apduTimeoutMs: 5000 }, status: 1, failedPoint: analogInputs[2] },
  { name: 'silent point', faults: { silentPoints: [binaryInputs[7]] }, run: { stopAtLine: /^receive failed$/, apduTimeoutMs: 3000 }, status: 1, failedPoint: binaryInputs[7] },
];

function expectedPassLines(peerAddress, failedPoint) {
  const stop = failedPoint ? passOrder.findIndex((point) => pointKey(point) === pointKey(failedPoint)) : passOrder.length;
  return [
    'vatu_korm1::RefreshStatus',
    ...passOrder.slice(0, stop).map((point) => `${peerAddress} get ${point.type} ${point.instance} value:${printedSampleValues.get(pointKey(point))}`),
    ...(failedPoint ? ['receive failed'] : []),
  ];
}

// The lines of the first pass, without what other parts of the plug-in print.
function firstPassLines(lines) {
  const passLine = /^(vatu_korm1::RefreshStatus|\S+ get [03] \d+ value:.*|send failed|receive failed)$/;
  const pass = lines.filter((line) => passLine.test(line));
  const next = pass.indexOf('vatu_korm1::RefreshStatus', 1);
  return next === -1 ? pass : pass.slice(0, next);
}

function littleEndianRecordHead() {
  const head = Buffer.alloc(39);
  head.writeUInt32LE(DATA_ID, 0);
  binaryInputs.forEach((point, k) => head.writeUInt8(sampleValues.get(pointKey(point)), 4 + k));
  analogInputs.forEach((point, j) => head.writeFloatLE(sampleValues.get(pointKey(point)), 23 + 4 * j));
  return head.toString('hex');
}

function assertRecordOfSampleValues(record) {
  assert.equal(record.dataId, DATA_ID);
  assert.equal(record.dataType, 5156);
  assert.deepEqual(record.bi, binaryInputs.map((point) => sampleValues.get(pointKey(point))));
  // The JSON numbers need only name the same single-precision floats; the
  // hex holds the bits themselves.
  assert.deepEqual(record.ai.map(Math.fround), analogInputs.map((point) => Math.fround(sampleValues.get(pointKey(point)))));
  assert.equal(record.hex.length, 92);
  assert.equal(record.hex.slice(0, 78), littleEndianRecordHead());
  const [, year, month, day, hour, minute, second] = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$/.exec(record.time).map(Number);
  const stamped = new Date(year, month - 1, day, hour, minute, second);
  assert.ok(Math.abs(Date.now() - stamped.getTime()) < 60000, `record time ${record.time} is not now`);
}

for (const peer of peers) {
  for (const scenario of cases) {
    test(`zevo-host against ${peer.name}: ${scenario.name}`, async (t) => {
      const peerAddress = await peer.start(t, scenario.faults);
      const run = await runZevoHost(t, { peerAddress, dataId: DATA_ID, ...scenario.run });

      assert.equal(run.status, scenario.status, run.stderr);
      assert.deepEqual(firstPassLines(run.lines), expectedPassLines(peerAddress, scenario.failedPoint));
      if (scenario.failedPoint) {
        assert.deepEqual(run.records, []);
      } else {
        assert.equal(run.records.length, 1);
        assertRecordOfSampleValues(run.records[0]);
      }
    });
  }
}
