'use strict';
// The @bacnet-js/client stack as a BACnet/IP client on loopback. It matches
// answers by invoke ID alone, so reads go one at a time: with a single
// request in flight an answer cannot be taken for another's.

const { default: BACnetClient } = require('@bacnet-js/client');
const { LoopbackTransport } = require('./loopback_transport');
const { PRESENT_VALUE, pointKey } = require('./points');

async function startBacnetJsClient({ apduTimeoutMs = 2000 } = {}) {
  const transport = new LoopbackTransport();
  const client = new BACnetClient({ transport, apduTimeout: apduTimeoutMs });
  const { port } = await new Promise((resolve, reject) => {
    transport.once('error', reject);
    transport.once('listening', resolve);
  });

  // The property's values as the stack decodes them ({type, value} each).
  // The stack takes an `arrayIndex` of 0 for none: index 0 goes through
  // readPropertyMultiple.
  async function readProperty(address, objectId, propertyId, arrayIndex) {
    const answer = await client.readProperty({ address }, objectId, propertyId, arrayIndex === undefined ? {} : { arrayIndex });
    return answer.values;
  }

  // Reads present-value of each point in turn; resolves to a map from
  // "TYPE:INSTANCE" to the value.
  async function readPresentValues(address, points) {
    const values = new Map();
    for (const point of points) {
      const [first] = await readProperty(address, point, PRESENT_VALUE);
      values.set(pointKey(point), first.value);
    }
    return values;
  }

  // Sends Who-Is to `address` alone and resolves to the first I-Am from it.
  function whoIs(address) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        client.off('iAm', onIAm);
        reject(new Error(`no I-Am from ${address} within ${apduTimeoutMs} ms`));
      }, apduTimeoutMs);
      function onIAm(message) {
        if (message.header.sender.address !== address) return;
        clearTimeout(timer);
        client.off('iAm', onIAm);
        resolve(message.payload);
      }
      client.on('iAm', onIAm);
      client.whoIs({ address });
    });
  }

  // ReadPropertyMultiple; resolves to one {objectId, values} per object,
  // each value {id, index, value: [{type, value}]}.
  async function readPropertyMultiple(address, specifications) {
    const answer = await client.readPropertyMultiple({ address }, specifications);
    return answer.values;
  }

  // WriteProperty of `values` ([{type, value}]) without a priority.
  function writeProperty(address, objectId, propertyId, values) {
    return client.writeProperty({ address }, objectId, propertyId, values, {});
  }

  return {
    port, readProperty, readPresentValues, readPropertyMultiple, writeProperty, whoIs, close: () => client.close(),
  };
}

module.exports = { startBacnetJsClient };
