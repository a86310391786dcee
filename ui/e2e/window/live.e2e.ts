// Live figures in the real window (Xvfb): loopback game servers answering A2S beside a loopback
// relay, shown on Home and Servers, and a wait for a slot in progress.
import { startResponder } from '../a2s.ts';
import { steamWithGame } from '../devhost.ts';
import { test } from '../fixtures.ts';
import { directoryOf, startRelay } from '../relay.ts';

const shotLoud = await startResponder('127.0.0.81', 'Loud Relay', 25);
const shotFull = await startResponder('127.0.0.82', 'Full House', 64);
const shotRelay = await startRelay([
  { id: '801', name: 'Loud Relay', ip: shotLoud.host, portQuery: shotLoud.port, port: 2001, players: 20, maxPlayers: 64, status: 'online', scenarioName: 'Conflict - Everon' },
  // 240.0.0.0/4 is reserved: this one never answers.
  { id: '802', name: 'Silent Box', ip: '240.0.0.20', port: 2001, players: 9, maxPlayers: 32, status: 'online', scenarioName: 'Conflict - Arland' },
  { id: '803', name: 'Full House', ip: shotFull.host, portQuery: shotFull.port, port: 2001, players: 64, maxPlayers: 64, status: 'online', scenarioName: 'Combat Ops - Kolguyev' },
  ...directoryOf(40).slice(5)
]);

test('live: the real window shows live and relay figures on Home and Servers, and a wait in progress', async ({ realWindow }) => {
  const w = await realWindow({
    files: { ...steamWithGame(), '.config/TWLauncher/config.json': JSON.stringify({ favorites: ['801', '802', '803', 'gone404'] }) },
    env: { TW_BATTLEMETRICS_URL: shotRelay.url }
  });
  await w.waitForText('not on the relay', 30_000);
  await w.waitForText('live · ', 15_000);
  await w.waitForText('relay · ', 15_000);
  w.screenshot('live-window-home');
  await w.goTo('Servers', '38 servers');
  await w.tabTo(/^button Favourites/);
  await w.key('Return');
  await w.waitForText('not on the relay');
  await w.tabTo(/^tr ★Full House/);
  await w.key('Return');
  await w.tabTo('button Wait for a slot');
  await w.key('Return');
  await w.waitForText('Waiting for a slot — 64 / 64');
  await w.waitForText('live · ');
  w.screenshot('live-window-servers-waiting');
});
