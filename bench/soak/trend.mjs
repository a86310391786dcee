// The soak's figures from its samples ({ t: minutes, phase, ...values }). The samples fall at a
// few fixed places (phases) of the screen's reload cycle, and the processes differ between them:
// a reload's garbage not yet collected, helper threads not yet ended. So each phase gets a level
// of its own, and only the change common to all phases counts as growth.

/** The samples from the middle of the run on. */
export const lastHalf = (points) => points.slice(Math.floor((points.length - 1) / 2));
/** The samples of the last quarter of the run. */
export const lastQuarter = (points) => points.slice(Math.floor(((points.length - 1) * 3) / 4));

const byPhase = (points) => {
  const groups = new Map();
  for (const p of points) groups.set(p.phase, [...(groups.get(p.phase) ?? []), p]);
  return [...groups.values()];
};

/**
 * The least-squares slope of value(point) per hour, one level per phase (the slope within the
 * phases, pooled). When no phase has two samples it is the plain slope over all of them, and
 * `plain` says so.
 */
export function growthPerHour(points, value) {
  const slope = (groups) => {
    let num = 0;
    let den = 0;
    for (const g of groups) {
      const mt = g.reduce((a, p) => a + p.t, 0) / g.length;
      const mv = g.reduce((a, p) => a + value(p), 0) / g.length;
      for (const p of g) {
        num += (p.t - mt) * (value(p) - mv);
        den += (p.t - mt) ** 2;
      }
    }
    return den > 0 ? (num / den) * 60 : null;
  };
  const within = slope(byPhase(points));
  if (within !== null) return { perHour: within, plain: false };
  return { perHour: slope([points]) ?? 0, plain: true };
}

/** The last sample against the earliest before it of the same phase (else the first of all). */
export function samePhaseEnds(points) {
  const last = points[points.length - 1];
  return { first: points.slice(0, -1).find((p) => p.phase === last.phase) ?? points[0], last };
}

/**
 * How far value(point) moved (highest minus lowest) among the samples of the last one's phase;
 * over all of them, and `plain` says so, when that phase has no other.
 */
export function samePhaseRange(points, value) {
  const last = points[points.length - 1];
  const same = points.filter((p) => p.phase === last.phase);
  const plain = same.length < 2;
  const values = (plain ? points : same).map(value);
  return { range: Math.max(...values) - Math.min(...values), plain };
}
