'use strict';
// Wireshark's BACnet dissectors as a judge that did not write our codec:
// a capture is decoded by tshark and every packet must be BACnet/IP that the
// dissectors take without a malformed or expert-error flag, and the traffic
// must be exactly whole polling passes, each ReadProperty request followed
// by the Complex-ACK that answers it.

const { execFileSync } = require('node:child_process');

const FIELDS = [
  'frame.number', 'frame.protocols',
  'bacapp.type', 'bacapp.confirmed_service', 'bacapp.invoke_id',
  'bacapp.objectType', 'bacapp.instance_number', 'bacapp.property_identifier',
  'bacapp.present_value.enum_index', 'bacapp.present_value.real',
  '_ws.malformed', '_ws.expert.severity', '_ws.expert.message',
];

// Wireshark's expert severities are bit fields; PI_ERROR and above mark a
// packet the dissector could not make sense of.
const EXPERT_ERROR = 0x00800000;
const CONFIRMED_REQUEST = 0;
const COMPLEX_ACK = 3;
const READ_PROPERTY = 12;

function numberOrNull(text) {
  return text === '' ? null : Number(text);
}

function toPacket(columns) {
  const field = (name) => columns[FIELDS.indexOf(name)] ?? '';
  const severities = field('_ws.expert.severity').split('|').filter(Boolean).map(Number);
  return {
    frame: Number(field('frame.number')),
    protocols: field('frame.protocols').split(':'),
    pduType: numberOrNull(field('bacapp.type')),
    service: numberOrNull(field('bacapp.confirmed_service')),
    invokeId: numberOrNull(field('bacapp.invoke_id')),
    objectType: numberOrNull(field('bacapp.objectType')),
    instance: numberOrNull(field('bacapp.instance_number')),
    property: numberOrNull(field('bacapp.property_identifier')),
    value: numberOrNull(field('bacapp.present_value.enum_index') || field('bacapp.present_value.real')),
    malformed: field('_ws.malformed') !== '',
    expertErrors: severities.some((severity) => severity >= EXPERT_ERROR) ? field('_ws.expert.message') : null,
  };
}

// Decodes every packet of `captureFile`, taking UDP on `bacnetPorts` as
// BACnet/IP (the tests' ports are not the well-known 47808).
function decodeCapture(captureFile, bacnetPorts) {
  const args = ['-r', captureFile,
    ...bacnetPorts.flatMap((port) => ['-d', `udp.port==${port},bvlc`]),
    '-T', 'fields', '-E', 'separator=/t', '-E', 'occurrence=a', '-E', 'aggregator=|',
    ...FIELDS.flatMap((name) => ['-e', name])];
  const output = execFileSync('tshark', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  return output.split('\n').filter(Boolean).map((line) => toPacket(line.split('\t')));
}

function describePoint(packet) {
  return `${packet.objectType}:${packet.instance} property ${packet.property}`;
}

function packetProblems(packet) {
  const problems = [];
  if (!['bvlc', 'bacnet', 'bacapp'].every((layer) => packet.protocols.includes(layer))) {
    problems.push(`frame ${packet.frame}: not decoded as BACnet (${packet.protocols.join(':')})`);
  }
  if (packet.malformed) problems.push(`frame ${packet.frame}: malformed`);
  if (packet.expertErrors) problems.push(`frame ${packet.frame}: expert error: ${packet.expertErrors}`);
  return problems;
}

// Checks that `packets` are `passes` whole passes over `passOrder`; returns
// every problem found (empty when the traffic is right) and the counts.
function checkPasses(packets, passOrder, passes) {
  const problems = packets.flatMap(packetProblems);
  const isReadProperty = (packet, pduType) => packet.pduType === pduType && packet.service === READ_PROPERTY;
  const requests = packets.filter((packet) => isReadProperty(packet, CONFIRMED_REQUEST));
  const acks = packets.filter((packet) => isReadProperty(packet, COMPLEX_ACK));
  const expected = Array.from({ length: passes }, () => passOrder).flat();

  if (requests.length !== expected.length) {
    problems.push(`${requests.length} ReadProperty requests, expected ${expected.length}`);
  }
  if (acks.length !== expected.length) {
    problems.push(`${acks.length} ReadProperty Complex-ACKs, expected ${expected.length}`);
  }
  packets.forEach((packet, index) => {
    const expectRequest = index % 2 === 0;
    const point = expected[Math.floor(index / 2)];
    const request = expectRequest ? packet : packets[index - 1];
    if (!isReadProperty(packet, expectRequest ? CONFIRMED_REQUEST : COMPLEX_ACK)) {
      problems.push(`frame ${packet.frame}: expected a ReadProperty ${expectRequest ? 'request' : 'Complex-ACK'}`);
    } else if (!point || packet.objectType !== point.type || packet.instance !== point.instance || packet.property !== 85) {
      problems.push(`frame ${packet.frame}: ${describePoint(packet)} out of the pass order`);
    } else if (!expectRequest && packet.invokeId !== request.invokeId) {
      problems.push(`frame ${packet.frame}: invoke ID ${packet.invokeId} answers request ${request.invokeId}`);
    } else if (!expectRequest && packet.value === null) {
      problems.push(`frame ${packet.frame}: Complex-ACK without a present value`);
    }
  });
  return { problems, requests, acks };
}

// Every problem the dissectors found in any of `packets`.
function packetsProblems(packets) {
  return packets.flatMap(packetProblems);
}

module.exports = { decodeCapture, checkPasses, packetsProblems };
