import { describe, expect, it } from 'vitest';
import { createStub } from './stub';

// Every command the page calls, with arguments of the right shape.
const calls: [string, Record<string, unknown>?][] = [
  ['get_app_state'],
  ['save_config', { config: { gamePath: null } }],
  ['detect_steam'],
  ['fetch_servers', { opts: { search: 'night' } }],
  ['ping_hosts', { targets: [{ id: '7101', ip: '203.0.113.10' }] }],
  ['scan_local_mods'],
  ['verify_mod', { guid: '5965550F24A0C152' }],
  ['set_mod_user_state', { guid: '5965550F24A0C152', enabled: false, favorite: null }],
  ['repair_mod', { guid: '5E389BB9F58B79A6' }],
  ['migrate_library', { newDir: '/mnt/library' }],
  ['plan_library_move', { newDir: '/mnt/library' }],
  ['start_empty_library', { newDir: '/mnt/library' }],
  ['suggest_library_dir'],
  ['list_quarantined'],
  ['delete_quarantined', { paths: [] }],
  ['workshop_search', { query: 'wcs', page: 1 }],
  ['workshop_get', { guid: '59727DAE364DEADB' }],
  ['get_profiles'],
  ['save_profile', { profile: { id: 'prof-new', name: 'New', description: '', mods: [], extraParams: '', createdAt: '', updatedAt: '' } }],
  ['delete_profile', { id: 'prof-new' }],
  ['activate_profile', { id: 'prof-n1ght0p' }],
  ['export_preset', { profileId: 'prof-n1ght0p' }],
  ['import_preset', { code: 'TW1-DEVSTUB-SAMPLE-CODE' }],
  ['apply_preset', { code: 'TW1-DEVSTUB-SAMPLE-CODE', name: 'Shared', keepParams: false }],
  ['preflight', { serverMods: [{ modId: '59727DAE364DEADB', name: 'WCS', version: '3.4.1' }], profileId: null }],
  ['launch_game', { req: { connect: '1.2.3.4:2001' } }],
  ['get_log_sessions'],
  ['get_crash_summary', { dirName: 'logs_2026-06-03_21-04-11' }],
  ['get_last_good', { dirName: 'logs_2026-06-03_21-04-11' }],
  ['get_last_launch'],
  ['cancel_verify', { guid: '5965550F24A0C152' }],
  ['export_diag_bundle'],
  ['register_protocol'],
  ['unregister_protocol'],
  ['portable_status']
];

describe('the development stand-in', () => {
  it.each(calls)('answers %s', async (command, args) => {
    const stub = createStub(0);
    await expect(stub.invoke(command, args)).resolves.toBeDefined();
  });

  it('keeps what it is told and fails like the native side', async () => {
    const stub = createStub(0);
    const profiles = (await stub.invoke('apply_preset', { code: 'x', name: 'Shared Loadout', keepParams: false })) as { name: string }[];
    expect(profiles.map((p) => p.name)).toContain('Shared Loadout');
    await expect(stub.invoke('activate_profile', { id: 'nope' })).rejects.toBe('Profile not found.');
    await expect(stub.invoke('no_such_command')).rejects.toBe('Unknown command: no_such_command');
  });
});
