// Limits every screen shares.

/**
 * Table rows drawn at most (servers, mods, log sessions): enough to scan by eye, few enough that
 * the window's JIT-less engine redraws them within a keystroke. A filter narrows a longer list.
 */
export const ROW_LIMIT = 250;
