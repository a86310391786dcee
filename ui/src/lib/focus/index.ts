// The focus model: one place that says how the focus moves, for the keyboard now and a gamepad later.
export { action, actionTarget, activate, back, bindKeys, edge, focusSearch, leave, move, page, scope, screenChanged } from './model';
export { roving, RovingList, type RovingOptions } from './roving';
export { keyStep, nearestBox, pageRows, stepIndex, type Box, type Direction, type Step } from './steps';

import * as model from './model';

/** The moves an input layer drives, by name: what a gamepad's buttons map to. */
export const focusModel = {
  move: model.move,
  page: model.page,
  edge: model.edge,
  activate: model.activate,
  back: model.back,
  action: model.action,
  leave: model.leave,
  focusSearch: model.focusSearch
};

declare global {
  interface Window {
    /** The focus model, for input that does not come from the keyboard (and for tests of it). */
    __TW_FOCUS__?: typeof focusModel;
  }
}
