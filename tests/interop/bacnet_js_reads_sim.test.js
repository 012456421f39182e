'use strict';
// The other way round: the independent stack's client reads bacnet-sim, the
// equipment the plug-in is tested against, and must find the 23 points and
// a Device object it can make sense of.

const test = require('node:test');
const assert = require('node:assert/strict');
const { ApplicationTag } = require('@bacnet-js/client');
const { passOrder, pointKey, sampleValues } = require('./points');
const { startBacnetJsClient } = require('./bacnet_js_client');
const { startBacnetSim } = require('./stand_in_binaries');

const DEVICE_INSTANCE = 260001;
const DEVICE = { type: 8, instance: DEVICE_INSTANCE };

async function clientAndSim(t) {
  const sim = await startBacnetSim(t, { values: sampleValues, deviceInstance: DEVICE_INSTANCE });
  const client = await startBacnetJsClient();
  t.after(() => client.close());
  return { sim, client };
}

test('@bacnet-js/client reads the 23 points of bacnet-sim', async (t) => {
  const { sim, client } = await clientAndSim(t);
  const values = await client.readPresentValues(sim.address, passOrder);
  const expected = new Map(passOrder.map((point) => [pointKey(point), Math.fround(sampleValues.get(pointKey(point)))]));
  assert.deepEqual(values, expected);
});

// Property, then the value as the stack decodes it.
const deviceProperties = [
  { name: 'object-identifier', id: 75, value: { type: ApplicationTag.OBJECTIDENTIFIER, value: DEVICE } },
  { name: 'object-name', id: 77, value: { type: ApplicationTag.CHARACTER_STRING, value: `bacnet-sim ${DEVICE_INSTANCE}`, encoding: 0 } },
  { name: 'object-type', id: 79, value: { type: ApplicationTag.ENUMERATED, value: 8 } },
  { name: 'vendor-name', id: 121, value: { type: ApplicationTag.CHARACTER_STRING, value: 'vatu_korm1 stand-in', encoding: 0 } },
  { name: 'vendor-identifier', id: 120, value: { type: ApplicationTag.UNSIGNED_INTEGER, value: 0 } },
  { name: 'model-name', id: 70, value: { type: ApplicationTag.CHARACTER_STRING, value: 'bacnet-sim', encoding: 0 } },
  { name: 'protocol-version', id: 98, value: { type: ApplicationTag.UNSIGNED_INTEGER, value: 1 } },
  { name: 'protocol-revision', id: 139, value: { type: ApplicationTag.UNSIGNED_INTEGER, value: 14 } },
  { name: 'max-apdu-length-accepted', id: 62, value: { type: ApplicationTag.UNSIGNED_INTEGER, value: 1476 } },
  { name: 'segmentation-supported', id: 107, value: { type: ApplicationTag.ENUMERATED, value: 3 } },
  { name: 'system-status', id: 112, value: { type: ApplicationTag.ENUMERATED, value: 0 } },
];

test('@bacnet-js/client reads the Device object of bacnet-sim', async (t) => {
  const { sim, client } = await clientAndSim(t);
  for (const property of deviceProperties) {
    assert.deepEqual(await client.readProperty(sim.address, DEVICE, property.id), [property.value], property.name);
  }
});

test('@bacnet-js/client finds bacnet-sim by Who-Is', async (t) => {
  const { sim, client } = await clientAndSim(t);
  const { deviceId, maxApdu, segmentation, vendorId } = await client.whoIs(sim.address);
  assert.deepEqual({ deviceId, maxApdu, segmentation, vendorId },
    { deviceId: DEVICE_INSTANCE, maxApdu: 1476, segmentation: 3, vendorId: 0 });
});
