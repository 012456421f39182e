'use strict';
// The wire check must be able to fail: a pass between the independent
// stack's client and server is judged clean, and the same pass with one
// truncated Complex-ACK is not.

const test = require('node:test');
const assert = require('node:assert/strict');
const dgram = require('node:dgram');
const { passOrder, sampleValues } = require('./points');
const { startLoopbackCapture } = require('./loopback_capture');
const { decodeCapture, checkPasses } = require('./wire_check');
const { startBacnetJsEquipment } = require('./bacnet_js_equipment');
const { startBacnetJsClient } = require('./bacnet_js_client');
const { scratchDirectory } = require('./stand_in_binaries');

// A Complex-ACK for analog input 3000244 (23.5), whole and with its REAL
// cut after two of four bytes. The truncated one carries its own shorter
// BVLC length, so only BACnet's framing inside shows the fault.
const WHOLE_ACK = Buffer.from('810a0017010030000c0c002dc7b419553e4441bc00003f', 'hex');
const TRUNCATED_ACK = Buffer.from('810a0014010030000c0c002dc7b419553e4441', 'hex');

// The pass is 46 frames, so an added packet is frame 47.
const injections = [
  { name: 'nothing added', packet: null, present: [], absent: [/./] },
  { name: 'a whole extra Complex-ACK added', packet: WHOLE_ACK, present: [/^24 ReadProperty Complex-ACKs/], absent: [/^frame 47: malformed/] },
  { name: 'a truncated Complex-ACK added', packet: TRUNCATED_ACK, present: [/^frame 47: malformed$/], absent: [] },
];

for (const injection of injections) {
  test(`the wire check of a pass with ${injection.name}`, async (t) => {
    const equipment = await startBacnetJsEquipment({ values: sampleValues });
    t.after(() => equipment.close());
    const client = await startBacnetJsClient();
    t.after(() => client.close());
    const ports = [equipment.port, client.port];
    const capture = await startLoopbackCapture(scratchDirectory(t), ports);

    await client.readPresentValues(equipment.address, passOrder);
    if (injection.packet) {
      const sender = dgram.createSocket('udp4');
      await new Promise((resolve) => sender.send(injection.packet, client.port, '127.0.0.1', resolve));
      sender.close();
    }
    const { problems } = checkPasses(decodeCapture(await capture.stop(), ports), passOrder, 1);

    for (const pattern of injection.present) {
      assert.ok(problems.some((problem) => pattern.test(problem)), `${pattern} not among: ${problems.join('; ')}`);
    }
    for (const pattern of injection.absent) {
      assert.ok(!problems.some((problem) => pattern.test(problem)), `${pattern} among: ${problems.join('; ')}`);
    }
  });
}
