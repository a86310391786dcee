import { describe, expect, it, vi } from 'vitest';
import { wrapperCalls, type SentCall } from './sentCommands';
import { createStub } from './stub';

const sent = vi.hoisted(() => [] as SentCall[]);
vi.mock('./client', () => ({
  invoke: (command: string, args?: Record<string, unknown>) => {
    sent.push([command, args]);
    return Promise.resolve(null);
  }
}));

// The commands the page calls, read from its wrappers (held to the native table by
// commands.test.ts), so the stand-in answers the same list.
const page = wrapperCalls(await import('./commands'), sent);
const calls = [...page.keys()].sort();

// Arguments of the right shape for the commands whose stand-in reads them.
const samples: Record<string, Record<string, unknown>> = {
  save_config: { config: { gamePath: null } },
  fetch_servers: { opts: { search: 'night' } },
  ping_hosts: { targets: [{ id: '7101', ip: '203.0.113.10' }] },
  verify_mod: { guid: '5965550F24A0C152' },
  set_mod_user_state: { guid: '5965550F24A0C152', enabled: false, favorite: null },
  repair_mod: { guid: '5E389BB9F58B79A6' },
  migrate_library: { newDir: '/mnt/library' },
  plan_library_move: { newDir: '/mnt/library' },
  start_empty_library: { newDir: '/mnt/library' },
  delete_quarantined: { paths: [] },
  workshop_search: { query: 'wcs', page: 1 },
  workshop_get: { guid: '59727DAE364DEADB' },
  save_profile: { profile: { id: 'prof-new', name: 'New', description: '', mods: [], extraParams: '', createdAt: '', updatedAt: '' } },
  delete_profile: { id: 'prof-new' },
  activate_profile: { id: 'prof-n1ght0p' },
  export_preset: { profileId: 'prof-n1ght0p' },
  import_preset: { code: 'TW1-DEVSTUB-SAMPLE-CODE' },
  apply_preset: { code: 'TW1-DEVSTUB-SAMPLE-CODE', name: 'Shared', keepParams: false },
  preflight: { serverMods: [{ modId: '59727DAE364DEADB', name: 'WCS', version: '3.4.1' }], profileId: null },
  launch_game: { req: { connect: '1.2.3.4:2001' } },
  get_crash_summary: { dirName: 'logs_2026-06-03_21-04-11' },
  get_last_good: { dirName: 'logs_2026-06-03_21-04-11' },
  cancel_verify: { guid: '5965550F24A0C152' },
  fetch_server: { id: '7101' },
  a2s_ping: { targets: [{ host: '203.0.113.10', port: 17777 }] },
  list_folders: { path: '/home/player' },
  steam_keyboard: { open: false }
};

// What the stand-in refuses, as the native side would without Steam, a bundle or a past launch.
const refusals: Record<string, string> = {
  add_to_steam: 'Steam is not installed (no Steam folder found)',
  restart_steam_and_add: 'Steam is not installed (no Steam folder found)',
  revert_to_last_good: 'No earlier good launch of this profile to go back to.',
  undo_revert: 'Nothing to undo.',
  set_portable_menu_entry: 'Not running from the portable bundle.'
};

describe('the development stand-in', () => {
  it('answers the commands the page calls and no other', () => {
    expect(createStub(0).commands.sort()).toEqual(calls);
  });

  it('has samples only for those commands, with the names they send', () => {
    for (const command of Object.keys(refusals)) expect(calls, command).toContain(command);
    for (const [command, args] of Object.entries(samples)) {
      expect(page.get(command), command).toEqual(expect.arrayContaining(Object.keys(args)));
    }
  });

  it.each(calls)('answers %s', async (command) => {
    const answer = createStub(0).invoke(command, samples[command]);
    if (command in refusals) await expect(answer).rejects.toBe(refusals[command]);
    else await expect(answer).resolves.toBeDefined();
  });

  it('keeps what it is told and fails like the native side', async () => {
    const stub = createStub(0);
    const profiles = (await stub.invoke('apply_preset', { code: 'x', name: 'Shared Loadout', keepParams: false })) as { name: string }[];
    expect(profiles.map((p) => p.name)).toContain('Shared Loadout');
    await expect(stub.invoke('activate_profile', { id: 'nope' })).rejects.toBe('Profile not found.');
    await expect(stub.invoke('no_such_command')).rejects.toBe('Unknown command: no_such_command');
  });
});
