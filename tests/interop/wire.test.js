'use strict';
// What the plug-in's BACnet client and the equipment it polls put on the
// wire during a pass, as Wireshark's dissectors read it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { passOrder, pointKey, sampleValues } = require('./points');
const { startLoopbackCapture } = require('./loopback_capture');
const { decodeCapture, checkPasses } = require('./wire_check');
const { startBacnetJsEquipment } = require('./bacnet_js_equipment');
const { scratchDirectory, startBacnetSim, runZevoHost } = require('./stand_in_binaries');

const peers = [
  { name: 'bacnet-sim', start: (t) => startBacnetSim(t, { values: sampleValues }) },
  {
    name: '@bacnet-js/client equipment',
    start: async (t) => {
      const equipment = await startBacnetJsEquipment({ values: sampleValues });
      t.after(() => equipment.close());
      return equipment;
    },
  },
];

for (const peer of peers) {
  test(`a zevo-host pass against ${peer.name} is clean BACnet to tshark`, async (t) => {
    const equipment = await peer.start(t);
    const capture = await startLoopbackCapture(scratchDirectory(t), [equipment.port]);
    const run = await runZevoHost(t, { peerAddress: equipment.address, rounds: 1 });
    const { problems, requests, acks } = checkPasses(decodeCapture(await capture.stop(), [equipment.port]), passOrder, 1);

    assert.equal(run.status, 0, run.stderr);
    assert.deepEqual(problems, []);
    assert.equal(requests.length, 23);
    assert.equal(acks.length, 23);
    // tshark prints a REAL to 15 digits; it must still name the same float.
    assert.deepEqual(acks.map((ack) => Math.fround(ack.value)),
      passOrder.map((point) => Math.fround(sampleValues.get(pointKey(point)))));
  });
}
