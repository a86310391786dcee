// The page's one slot wait. It belongs to the page rather than to the Servers screen, so that
// it goes on while the player looks at another screen and ends only with the window.

import { a2sPing, notifyDesktop } from '$lib/bridge/commands';
import { appStore } from '$lib/stores/app.svelte';
import { connectTarget } from './detail';
import { play, serverTarget } from './play';
import { SlotWait } from './wait.svelte';

export const slotWait = new SlotWait({
  a2sPing,
  play: (server) => play(serverTarget(server)),
  notify: (title, server) => {
    appStore.toast('info', title, connectTarget(server));
    // No notification service is no failure: the toast says it on the page.
    notifyDesktop(title, connectTarget(server)).catch(() => undefined);
  }
});
