// Loopback game servers that answer A2S_INFO as a real one does, for the live-figure tests: one
// UDP socket each on an address of 127.0.0.0/8, with players that a test can change, a switch
// that makes it fall silent, and a count of the queries it received.

import { createSocket, type Socket } from 'node:dgram';

export interface Responder {
  host: string;
  port: number;
  players: number;
  maxPlayers: number;
  version: string;
  /** When true, queries are received (and counted) but never answered. */
  silent: boolean;
  /** Arrival times of the queries received. */
  queries: number[];
  close(): void;
}

const HEADER = Buffer.from([0xff, 0xff, 0xff, 0xff]);
const QUERY = Buffer.concat([HEADER, Buffer.from('TSource Engine Query\0', 'latin1')]);

const cstr = (text: string) => Buffer.from(`${text}\0`, 'utf8');

/** An A2S_INFO reply (header 'I'): protocol, name, map, folder, game, app id, players, max, bots, type, os, visibility, VAC, version, no extra data. */
function infoReply(r: Responder, name: string): Buffer {
  return Buffer.concat([
    HEADER,
    Buffer.from([0x49, 17]),
    cstr(name),
    cstr('Everon'),
    cstr('ArmaReforger'),
    cstr('Conflict - Everon'),
    Buffer.from([0, 0, r.players, r.maxPlayers, 0, 0x64, 0x6c, 0, 0]),
    cstr(r.version),
    Buffer.from([0])
  ]);
}

/** A responder for `name` on `host` (any port the system gives). */
export async function startResponder(host: string, name: string, players: number, maxPlayers = 64): Promise<Responder> {
  const socket: Socket = createSocket('udp4');
  const responder: Responder = {
    host,
    port: 0,
    players,
    maxPlayers,
    version: '1.3.0.42',
    silent: false,
    queries: [],
    close: () => socket.close()
  };
  socket.on('message', (msg, from) => {
    // A plain query or one carrying a challenge: both are answered directly.
    if (msg.length < QUERY.length || !msg.subarray(0, QUERY.length).equals(QUERY)) return;
    responder.queries.push(Date.now());
    if (responder.silent) return;
    socket.send(infoReply(responder, name), from.port, from.address);
  });
  await new Promise<void>((resolve, reject) => {
    socket.once('error', reject);
    socket.bind(0, host, () => resolve());
  });
  socket.unref();
  responder.port = socket.address().port;
  return responder;
}
