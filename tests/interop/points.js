'use strict';
// The 23 points a device polls, in the order of one pass and of the record:
// binary inputs first (object type 3), then analog inputs (object type 0).
// Every point is read as present-value (85) of the whole property.

const BINARY_INPUT = 3;
const ANALOG_INPUT = 0;
const PRESENT_VALUE = 85;

const binaryInputs = Array.from({ length: 19 }, (_, k) => ({ type: BINARY_INPUT, instance: 3000253 + k }));
const analogInputs = Array.from({ length: 4 }, (_, j) => ({ type: ANALOG_INPUT, instance: 3000244 + j }));
const passOrder = [...binaryInputs, ...analogInputs];

function pointKey(point) {
  return `${point.type}:${point.instance}`;
}

// Values that show a mix-up at once: the binary inputs follow a period of 3,
// and the analog values are exactly representable floats apart from 0.1,
// which shows whether a REAL is carried bit for bit. Beside each analog value
// is how the plug-in prints it (the C++ stream's default, 6 significant
// digits).
const analogSamples = [
  { value: 23.5, printed: '23.5' },
  { value: -4.25, printed: '-4.25' },
  { value: 1000000, printed: '1e+06' },
  { value: 0.1, printed: '0.1' },
];
const binarySample = (k) => (k % 3 === 0 ? 1 : 0);

const sampleValues = new Map([
  ...binaryInputs.map((point, k) => [pointKey(point), binarySample(k)]),
  ...analogInputs.map((point, j) => [pointKey(point), analogSamples[j].value]),
]);
const printedSampleValues = new Map([
  ...binaryInputs.map((point, k) => [pointKey(point), String(binarySample(k))]),
  ...analogInputs.map((point, j) => [pointKey(point), analogSamples[j].printed]),
]);

module.exports = {
  BINARY_INPUT,
  ANALOG_INPUT,
  PRESENT_VALUE,
  binaryInputs,
  analogInputs,
  passOrder,
  pointKey,
  sampleValues,
  printedSampleValues,
};
