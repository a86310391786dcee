// The reference side of the A2S sweep: the same queries made with gamedig against the
// responder that tw_a2s_sweep runs. Arguments: comma-separated ports, rounds, queries in flight.
// Prints one JSON line per round: {"ok":N,"seconds":S,"firstError":text|null}.
import { GameDig } from 'gamedig'

const [portList, roundsText = '1', inFlightText = '32'] = process.argv.slice(2)
const ports = portList.split(',').map(Number)
const rounds = Number(roundsText)
const inFlight = Number(inFlightText)

// The name the responder gives the server on `port` (see server_name in a2s_sweep.cpp).
const serverName = (port) => `Night Ops | Conflict | EU #${port} | Discord: nightops-community | PvE`

// One client for the whole run, as a server browser would keep it.
const dig = new GameDig()

async function sweep () {
  let next = 0
  let ok = 0
  let firstError = null
  const worker = async () => {
    while (next < ports.length) {
      const port = ports[next++]
      try {
        const state = await dig.query({
          type: 'armareforger',
          host: '127.0.0.1',
          port,
          givenPortOnly: true,
          requestPlayers: false,
          maxRetries: 1,
          socketTimeout: 1500,
          attemptTimeout: 3000
        })
        if (state.name === serverName(port) && state.maxplayers === 128 && state.version === '1.2.0.76') {
          ok++
        } else if (firstError === null) {
          firstError = `unexpected reply from ${port}: ${state.name}`
        }
      } catch (e) {
        if (firstError === null) firstError = String(e.message)
      }
    }
  }
  const start = process.hrtime.bigint()
  await Promise.all(Array.from({ length: inFlight }, worker))
  const seconds = Number(process.hrtime.bigint() - start) / 1e9
  return { ok, seconds, firstError }
}

// A short warm-up, as on our side, so the first round does not pay for loading the code.
await Promise.all(ports.slice(0, 64).map((port) =>
  dig.query({ type: 'armareforger', host: '127.0.0.1', port, givenPortOnly: true, requestPlayers: false }).catch(() => null)))

for (let i = 0; i < rounds; i++) {
  console.log(JSON.stringify(await sweep()))
}
