// The Steam library as the screens hold it: the bridge's commands, each outcome told in a toast.

import { addToSteam, removeFromSteam, restartSteamAndAdd, steamShortcuts } from '$lib/bridge/commands';
import { appStore } from '$lib/stores/app.svelte';
import { SteamLibrary } from '$lib/steamLibrary.svelte';

export function appSteamLibrary(): SteamLibrary {
  return new SteamLibrary({
    steamShortcuts,
    addToSteam,
    removeFromSteam,
    restartSteamAndAdd,
    toast: (kind, title, body) => appStore.toast(kind, title, body)
  });
}
