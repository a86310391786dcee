// The focus model: one place that says how the focus moves, for the keyboard now and a gamepad later.
export { action, activate, back, bindKeys, edge, focusSearch, move, page, screenChanged } from './model';
export { roving, RovingList, type RovingOptions } from './roving';
export { keyStep, nearestBox, pageRows, stepIndex, type Box, type Direction, type Step } from './steps';
