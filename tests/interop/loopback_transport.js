'use strict';
// A UDP transport for @bacnet-js/client that binds a free loopback port
// (the stack's own transport turns port 0 into 47808) and names every
// sender as "address:port". The stack's own transport drops
// the port of a sender on 47808 and then ignores requests from a sender named
// exactly "127.0.0.1"; with the port always present no loopback peer is lost.

const dgram = require('node:dgram');
const { EventEmitter } = require('node:events');

const LOOPBACK = '127.0.0.1';
const MAX_BACNET_IP_PAYLOAD = 1482;

class LoopbackTransport extends EventEmitter {
  constructor() {
    super();
    this.socket = dgram.createSocket('udp4');
    this.socket.on('message', (message, sender) =>
      this.emit('message', message, `${sender.address}:${sender.port}`));
    this.socket.on('listening', () => this.emit('listening', this.socket.address()));
    this.socket.on('error', (error) => this.emit('error', error));
    this.socket.on('close', () => this.emit('close'));
  }

  getMaxPayload() {
    return MAX_BACNET_IP_PAYLOAD;
  }

  // Broadcasts would leave loopback: every peer of a test is addressed
  // directly, and a message without a receiver is a fault of the test.
  send(buffer, length, receiver) {
    if (!receiver) throw new Error('LoopbackTransport: a message without a receiver would be a broadcast');
    const [address, port] = receiver.split(':');
    this.socket.send(buffer, 0, length, Number(port), address);
  }

  open() {
    this.socket.bind(0, LOOPBACK);
  }

  close() {
    this.socket.close();
  }
}

module.exports = { LoopbackTransport };
