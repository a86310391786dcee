// The pad in the real window, under Xvfb at 1280×800: the launcher's stand-in pad (TW_TRACE_PAD,
// keypad keys held as a pad's buttons) moves through Servers, Mods and Profiles, and the button
// bar says what the buttons do on each; screenshots of it on each screen and over a dialog.
import { check, sleep } from '../checks.ts';
import { profilesFile } from '../devhost.ts';
import { test } from '../fixtures.ts';
import { directoryOf, recordingSteam, startRelay } from '../relay.ts';
import { ADDONS } from '../screens.ts';

// The stand-in's keys (Num Lock off): the D-pad and the face and shoulder buttons.
const PAD = { up: 'KP_Up', down: 'KP_Down', left: 'KP_Left', right: 'KP_Right', a: 'KP_Begin', b: 'KP_Delete', x: 'KP_Home', y: 'KP_Prior', r1: 'KP_Multiply', r2: 'KP_Add' };

test('window: the pad moves through Servers, Mods and Profiles with the button bar on each', async ({ realWindow }) => {
  const relay = await startRelay(directoryOf(300));
  const mods: Record<string, string> = {};
  for (const [i, name] of ['Field Kitchen', 'RHS Lite', 'Old Radios'].entries()) {
    const guid = `DD${String(i).padStart(14, '0')}`;
    mods[`${ADDONS}/Mod${i}_${guid}/meta`] = JSON.stringify({ meta: { id: guid, name, versions: [{ version: '1.0.0' }] } });
  }
  const w = await realWindow({
    files: { ...recordingSteam(), ...mods, ...profilesFile([{ id: 'prof-alpha', name: 'ALPHA' }, { id: 'prof-night', name: 'NIGHT OPS' }]) },
    executables: ['.local/share/Steam/steam.sh'],
    env: { TW_BATTLEMETRICS_URL: relay.url, TW_TRACE_PAD: '1' }
  });
  const press = async (button: keyof typeof PAD, times = 1) => {
    for (let i = 0; i < times; i++) {
      await w.hold(PAD[button]);
      await sleep(120);
    }
  };
  const bar = () => /(Ⓐ|Ⓑ|Ⓨ|Ⓧ)[^\n]*/.exec(w.pageText().split('TWLauncher').pop() ?? '')?.[0] ?? '';

  // R1 from Home: Servers. R2 into its list, three rows down.
  await press('r1');
  await w.waitForText('300 servers', 30_000);
  await press('r2');
  check(w.focused().startsWith('tr '), `R2 went into the list (${w.focused()})`);
  await press('down', 3);
  await w.waitForText('Ⓐ Select · Ⓑ Back · Ⓨ');
  await sleep(300);
  w.screenshot('pad-servers-row');
  await press('a');
  await w.waitForText('Selected');
  await press('right');
  check(w.focused().startsWith('button Watch '), `Right reaches the row's star (${w.focused()})`);
  // On the star of the selected row: A stars it, Y plays the selected server, X is the star too.
  await w.waitForText('Ⓐ Select · Ⓑ Back · Ⓨ');
  check(/ · Ⓧ Watch\n/.test(w.pageText()), `the bar on the star (${bar()})`);
  await sleep(300);
  w.screenshot('pad-servers-selected');

  // B to the row, R1 to Mods, into its table.
  await press('b');
  await press('r1');
  await w.waitForText('Field Kitchen');
  await press('r2');
  check(w.focused().startsWith('tr '), `R2 went into the mods table (${w.focused()})`);
  await w.waitForText('Ⓨ Verify');
  await sleep(300);
  w.screenshot('pad-mods-row');

  // R1 to Profiles; down onto a card.
  await press('r1');
  await w.waitForText('NIGHT OPS');
  for (let i = 0; i < 6 && !/^button (Activate|Edit|Duplicate|Share code)/.test(w.focused()); i++) await press('down');
  check(/^button (Activate|Edit|Duplicate|Share code)/.test(w.focused()), `the focus is on a card (${w.focused()})`);
  await w.waitForText('Ⓨ Activate · Ⓧ Edit');
  await sleep(300);
  w.screenshot('pad-profiles-card');

  // X edits the card's profile: the bar over the dialog says B closes it.
  await press('x');
  await w.waitForText('Ⓑ Close');
  await press('down');
  await sleep(300);
  w.screenshot('pad-profiles-editor');
  await press('b');
  await sleep(300);
  check(!w.pageText().includes('Ⓑ Close'), `B closed the dialog (the bar says: ${bar()})`);
  // A key press hands the page back to the keyboard: the bar goes.
  await w.key('Tab');
  await sleep(400);
  check(!/Ⓐ|Ⓑ|Ⓨ|Ⓧ/.test(w.pageText()), 'a key press hides the bar');
});
