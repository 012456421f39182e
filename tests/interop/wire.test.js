'use strict';
// What the plug-in's BACnet client and the equipment it polls put on the
// wire during a pass, as Wireshark's dissectors read it.

const test = require('node:test');
const assert = require('node:assert/strict');
const { passOrder, pointKey, sampleValues } = require('./points');
const { startLoopbackCapture } = require('./loopback_capture');
const { decodeCapture, checkPasses, packetsProblems } = require('./wire_check');
const { ApplicationTag } = require('@bacnet-js/client');
const { startBacnetJsClient } = require('./bacnet_js_client');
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

// Everything a generic tool asks of bacnet-sim as a device of its own, each
// asked once: every answer (values, errors, Simple-ACKs, the I-Am) must be
// BACnet the dissectors take without complaint.
test('bacnet-sim answers a walk and writes in BACnet that tshark takes clean', async (t) => {
  const deviceInstance = 260003;
  const device = { type: 8, instance: deviceInstance };
  const sim = await startBacnetSim(t, { values: sampleValues, deviceInstance });
  const client = await startBacnetJsClient();
  t.after(() => client.close());
  const capture = await startLoopbackCapture(scratchDirectory(t), [sim.port]);

  const ARRAY_ALL = 0xFFFFFFFF;
  const everyGroup = [8, 105, 80].map((id) => ({ id, index: ARRAY_ALL }));
  let exchanges = 0;
  const ask = async (request) => {
    exchanges += 1;
    try {
      await request();
    } catch (error) {
      // An Error answer is an answer too; what it looks like is tshark's to judge.
    }
  };
  for (const object of [device, ...passOrder]) {
    await ask(() => client.readPropertyMultiple(sim.address, [{ objectId: object, properties: everyGroup }]));
  }
  await ask(() => client.readPropertyMultiple(sim.address, [
    { objectId: device, properties: [{ id: 76, index: 0 }, { id: 76, index: 25 }, { id: 4000, index: ARRAY_ALL }] },
    { objectId: { type: 0, instance: 1 }, properties: [{ id: 85, index: ARRAY_ALL }] },
  ]));
  for (const [property, index] of [[76, undefined], [76, 1], [76, 24], [76, 25], [371, undefined], [97, undefined]]) {
    await ask(() => client.readProperty(sim.address, device, property, index));
  }
  const analog = { type: 0, instance: 3000244 };
  await ask(() => client.writeProperty(sim.address, analog, 85, [{ type: ApplicationTag.REAL, value: 1.5 }]));
  await ask(() => client.writeProperty(sim.address, analog, 81, [{ type: ApplicationTag.BOOLEAN, value: true }]));
  await ask(() => client.writeProperty(sim.address, analog, 85, [{ type: ApplicationTag.REAL, value: 1.5 }]));
  await ask(() => client.writeProperty(sim.address, analog, 77, [{ type: ApplicationTag.CHARACTER_STRING, value: 'x' }]));
  await ask(() => client.whoIs(sim.address));
  const packets = decodeCapture(await capture.stop(), [sim.port]);

  assert.deepEqual(packetsProblems(packets), []);
  // One request and one answer for each.
  assert.equal(packets.length, 2 * exchanges);
});
