// The controller layout: the page laid out for a pad and a touch screen, in one full-screen
// window that opens no other. "Automatic" is on in the Steam Deck's Game Mode only; a desktop
// player with a pad may turn it on.

import type { ControllerLayoutSetting } from './bridge/types';

export function controllerLayoutOn(setting: ControllerLayoutSetting | undefined, gameMode: boolean): boolean {
  if (setting === 'on') return true;
  if (setting === 'off') return false;
  return gameMode;
}
