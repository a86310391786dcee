// In the real window (Xvfb): what only the window can show — the native clipboard, the native
// folder picker, the desktop's secret store — and a look at every screen as the player sees it.
import { steamWithGame, test } from './harness.ts';
import { RealWindow } from './window.ts';

test('window: the keyboard reaches every screen from the sidebar', async (t) => {
  const w = await RealWindow.open(t, { files: steamWithGame() });
  for (const [screen, shows] of [
    ['Servers', 'Servers'],
    ['Mods', 'Mods'],
    ['Profiles', 'Profiles'],
    ['Diagnostics', 'Diagnostics'],
    ['Settings', 'Settings'],
    ['Signal', 'Signal']
  ]) {
    await w.goTo(screen, shows);
    w.screenshot(screen.toLowerCase());
  }
});
