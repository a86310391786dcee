// The gamepad on the page: read through the Gamepad API, driving the focus model.
export { padLayer, stepScreen, type FieldActivate } from './pad.svelte';
export { hintText, type Hint } from './hints';

import { padLayer, type FieldActivate } from './pad.svelte';

/** Registers what A on a text field does (opening an on-screen keyboard for it); null puts back the default. */
export function onFieldActivate(fn: FieldActivate | null): void {
  padLayer.onFieldActivate(fn);
}
