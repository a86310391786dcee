// The page's two clocks. Durations (waits, time-outs, throttles, ages of answers) are measured
// on the monotonic one, which the system's clock being set or stepped never moves; the wall
// clock is only for what is shown or stored as a date.

/** Milliseconds on a monotonic clock with an arbitrary origin: only differences mean anything. */
export const monotonicNow = (): number => performance.now();

/** Milliseconds since the Unix epoch, for dates. */
export const wallNow = (): number => Date.now();
