'use strict';
// bacnet-sim as a device of its own, walked by an independent stack: every
// property of every object read with ReadPropertyMultiple, and points moved
// by hand with WriteProperty while zevo-host polls them.

const test = require('node:test');
const assert = require('node:assert/strict');
const { ApplicationTag } = require('@bacnet-js/client');
const { passOrder, sampleValues } = require('./points');
const { startBacnetJsClient } = require('./bacnet_js_client');
const { startBacnetSim, runZevoHost } = require('./stand_in_binaries');

const DEVICE = { type: 8, instance: 260002 };
const ALL = 8;
const OUT_OF_SERVICE = 81;
const PRESENT_VALUE = 85;
const PROPERTY_LIST = 371;
const ARRAY_ALL = 0xFFFFFFFF;
// object-identifier, object-name, object-type and property-list: left out
// of property-list by the standard.
const LEFT_OUT_OF_THE_LIST = [75, 77, 79, 371];

async function clientAndSim(t) {
  const sim = await startBacnetSim(t, { values: sampleValues, deviceInstance: DEVICE.instance });
  const client = await startBacnetJsClient();
  t.after(() => client.close());
  return { sim, client };
}

test('@bacnet-js/client reads all properties of every object of bacnet-sim with ReadPropertyMultiple', async (t) => {
  const { sim, client } = await clientAndSim(t);
  for (const object of [DEVICE, ...passOrder]) {
    const name = `object ${object.type}:${object.instance}`;
    const results = await client.readPropertyMultiple(sim.address,
      [{ objectId: object, properties: [{ id: ALL, index: ARRAY_ALL }] }]);
    assert.equal(results.length, 1, name);
    assert.deepEqual(results[0].objectId, object, name);
    const failed = results[0].values.filter((property) => property.value.some((value) => value.type === ApplicationTag.ERROR));
    assert.deepEqual(failed, [], name);
    const listed = (await client.readProperty(sim.address, object, PROPERTY_LIST)).map((value) => value.value);
    assert.deepEqual(new Set(results[0].values.map((property) => property.id)),
      new Set([...listed, ...LEFT_OUT_OF_THE_LIST]), name);
  }
});

test('points written out of service reach the polling zevo-host in its next record', async (t) => {
  const { sim, client } = await clientAndSim(t);
  // Second of each kind: analog input 3000245 (-4.25), binary input 3000254 (inactive).
  const analog = { type: 0, instance: 3000245 };
  const binary = { type: 3, instance: 3000254 };
  const writes = async () => {
    for (const point of [analog, binary]) {
      await client.writeProperty(sim.address, point, OUT_OF_SERVICE, [{ type: ApplicationTag.BOOLEAN, value: true }]);
    }
    await client.writeProperty(sim.address, analog, PRESENT_VALUE, [{ type: ApplicationTag.REAL, value: 42.5 }]);
    await client.writeProperty(sim.address, binary, PRESENT_VALUE, [{ type: ApplicationTag.ENUMERATED, value: 1 }]);
  };
  // Written in the pause after the first round, so the second reads them.
  let rounds = 0;
  let written = Promise.resolve(new Error('the first round never ended'));
  const run = await runZevoHost(t, {
    peerAddress: sim.address,
    rounds: 2,
    onLine: (line) => {
      if (line.startsWith('rvSize is') && ++rounds === 1) written = writes().catch((error) => error);
    },
  });
  assert.equal(await written, undefined);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.records.length, 2);
  assert.deepEqual([run.records[0].ai[1], run.records[0].bi[1]], [-4.25, 0]);
  assert.deepEqual([run.records[1].ai[1], run.records[1].bi[1]], [42.5, 1]);
  // The points not written are as they were.
  assert.deepEqual(run.records[1].ai.filter((_, j) => j !== 1), run.records[0].ai.filter((_, j) => j !== 1));
  assert.deepEqual(run.records[1].bi.filter((_, k) => k !== 1), run.records[0].bi.filter((_, k) => k !== 1));
  const [outOfService] = await client.readProperty(sim.address, analog, OUT_OF_SERVICE);
  assert.equal(outOfService.value, true);
});
