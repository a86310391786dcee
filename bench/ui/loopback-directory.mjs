// The directory the window benchmarks talk to: `count` of the benchmark's servers in the relay's
// document shape, pages of 100, each server on its own loopback address (so every ping answers
// and the list is quiet while measuring). `firstPageDelay` holds the first page back when set.
// `loads` counts the first pages served (one per full load), `lastLoadAt` is when the last of
// them was asked for (Date.now()) and `pages` counts every page. With
// `churn`, each full load sees other player counts, as a live directory would give them;
// `queryPort` replaces every server's query port.

import { createServer } from 'node:http';
import { makeServers } from './servers-filter-core.mjs';

export async function startDirectory(count, { churn = false, queryPort = null } = {}) {
  const servers = makeServers(count).map((s, i) => ({
    ...s,
    ip: `127.${(i >> 8) & 255}.${i & 255}.1`,
    portQuery: queryPort ?? s.portQuery
  }));
  const players = (s, i) => (churn ? (s.players + directory.loads * (1 + (i % 5))) % (s.maxPlayers + 1) : s.players);
  const doc = (s, i) => ({
    id: s.id,
    type: 'server',
    attributes: {
      name: s.name, ip: s.ip, port: s.port, portQuery: s.portQuery, players: players(s, i), maxPlayers: s.maxPlayers,
      rank: s.rank, country: s.country, status: s.status,
      details: {
        version: s.version, password: s.password, official: s.official, battlEye: s.battlEye,
        reforger: { scenarioName: s.scenarioName, supportedGameClientTypes: s.platforms, mods: s.mods }
      }
    }
  });
  const directory = { base: '', firstPageDelay: 0, loads: 0, lastLoadAt: 0, pages: 0, close: () => http.close() };
  const http = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://127.0.0.1');
    const key = Number(url.searchParams.get('page[key]') ?? '0');
    const page = servers.slice(key * 100, key * 100 + 100);
    if (key === 0) {
      directory.loads++;
      directory.lastLoadAt = Date.now();
    }
    directory.pages++;
    const next =
      (key + 1) * 100 < servers.length ? `${directory.base}/servers?filter[game]=reforger&page[size]=100&page[key]=${key + 1}` : null;
    const send = () =>
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ data: page.map((s, i) => doc(s, key * 100 + i)), links: { next } }));
    if (key === 0 && directory.firstPageDelay > 0) setTimeout(send, directory.firstPageDelay);
    else send();
  });
  await new Promise((r) => http.listen(0, '127.0.0.1', r));
  directory.base = `http://127.0.0.1:${http.address().port}`;
  return directory;
}
