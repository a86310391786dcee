// Sample servers for the Servers screen's tests and benchmark.

import type { ServerInfo, ServerMod } from '$lib/bridge/types';

export function server(id: string, over: Partial<ServerInfo> = {}): ServerInfo {
  return {
    id,
    name: `Server ${id}`,
    ip: '127.0.0.1',
    port: 2001,
    portQuery: 17777,
    players: 10,
    maxPlayers: 64,
    rank: null,
    country: null,
    status: 'online',
    version: null,
    password: false,
    official: false,
    battlEye: false,
    platforms: ['PLATFORM_PC'],
    scenarioName: 'Conflict - Everon',
    mods: [],
    ...over
  };
}

export const mod = (modId: string, version = '1.0.0'): ServerMod => ({ modId, name: modId, version });
