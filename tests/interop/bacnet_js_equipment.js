'use strict';
// BACnet/IP equipment played by @bacnet-js/client as a server: it answers
// ReadProperty of present-value for the 23 points with the values it is
// given, answers chosen points with an Error, leaves chosen points silent,
// and answers anything else with the standard unknown-object or
// unknown-property Error.

const { default: BACnetClient, ApplicationTag, ErrorClass, ErrorCode } = require('@bacnet-js/client');
const { LoopbackTransport } = require('./loopback_transport');
const { BINARY_INPUT, PRESENT_VALUE, pointKey } = require('./points');

function presentValue(point, value) {
  return point.type === BINARY_INPUT
    ? { type: ApplicationTag.ENUMERATED, value }
    : { type: ApplicationTag.REAL, value };
}

// Resolves once the equipment is listening; `address` is "IPv4:PORT".
function startBacnetJsEquipment({ values, errorPoints = [], silentPoints = [] }) {
  const transport = new LoopbackTransport();
  const client = new BACnetClient({ transport, apduTimeout: 1000 });
  const errorKeys = new Set(errorPoints.map(pointKey));
  const silentKeys = new Set(silentPoints.map(pointKey));

  client.on('readProperty', (request) => {
    const { objectId, property } = request.payload;
    const key = pointKey(objectId);
    if (silentKeys.has(key)) return;
    const answerError = (errorClass, errorCode) =>
      client.errorResponse(request.header.sender, request.service, request.invokeId, errorClass, errorCode);
    if (errorKeys.has(key) || !values.has(key)) return answerError(ErrorClass.OBJECT, ErrorCode.UNKNOWN_OBJECT);
    if (property.id !== PRESENT_VALUE) return answerError(ErrorClass.PROPERTY, ErrorCode.UNKNOWN_PROPERTY);
    client.readPropertyResponse(request.header.sender, request.invokeId, objectId, property,
      [presentValue(objectId, values.get(key))]);
  });

  return new Promise((resolve, reject) => {
    transport.once('error', reject);
    transport.once('listening', ({ address, port }) => resolve({
      address: `${address}:${port}`,
      port,
      close: () => client.close(),
    }));
  });
}

module.exports = { startBacnetJsEquipment };
