'use strict';
// BACnet/IP equipment played by @bacnet-js/client as a server: it answers
// ReadProperty of present-value for the 23 points with the values it is
// given, answers chosen points with an Error, leaves chosen points silent,
// and answers anything else with the standard unknown-object Error. Every
// request is logged so a test can see where a pass stopped.

const { default: BACnetClient, ApplicationTag, ErrorClass, ErrorCode } = require('@bacnet-js/client');
const { LoopbackTransport } = require('./loopback_transport');
const { BINARY_INPUT, PRESENT_VALUE, pointKey } = require('./points');

function presentValue(point, value) {
  return point.type === BINARY_INPUT
    ? { type: ApplicationTag.ENUMERATED, value }
    : { type: ApplicationTag.REAL, value };
}

// Resolves once the equipment is listening; `address` is "IPv4:PORT".
function startBacnetJsEquipment({ bindAddress = '127.0.0.1', values, errorPoints = [], silentPoints = [] }) {
  const transport = new LoopbackTransport({ address: bindAddress });
  const client = new BACnetClient({ transport, apduTimeout: 1000 });
  const requests = [];
  const errorKeys = new Set(errorPoints.map(pointKey));
  const silentKeys = new Set(silentPoints.map(pointKey));

  client.on('readProperty', (request) => {
    const { objectId, property } = request.payload;
    const key = pointKey(objectId);
    requests.push({ key, property: property.id, invokeId: request.invokeId, source: request.header.sender.address });
    if (silentKeys.has(key)) return;
    if (errorKeys.has(key) || !values.has(key) || property.id !== PRESENT_VALUE) {
      client.errorResponse(request.header.sender, request.service, request.invokeId,
        ErrorClass.OBJECT, ErrorCode.UNKNOWN_OBJECT);
      return;
    }
    client.readPropertyResponse(request.header.sender, request.invokeId, objectId, property,
      [presentValue(objectId, values.get(key))]);
  });

  return new Promise((resolve, reject) => {
    transport.once('error', reject);
    transport.once('listening', ({ address, port }) => resolve({
      address: `${address}:${port}`,
      port,
      requests,
      close: () => client.close(),
    }));
  });
}

module.exports = { startBacnetJsEquipment };
