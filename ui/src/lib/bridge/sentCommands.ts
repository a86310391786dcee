// For tests: what the page's command wrappers (commands.ts) send. Each wrapper is called once
// with placeholder arguments through a recording `invoke` (the test mocks './client' with one
// that pushes onto `sent`), so the list is read from the wrappers themselves, not restated.

/** One call as the recording `invoke` saw it. */
export type SentCall = [command: string, args?: Record<string, unknown>];

/** A native command as the devhost's `--list-commands` describes it (native-commands.json). */
export interface NativeCommand {
  name: string;
  runsOn: 'mainThread' | 'task';
  args: { name: string; kind: string; optional: boolean }[];
}

/** Command name to the argument names its wrapper sends; throws unless each wrapper sends one call. */
export function wrapperCalls(wrappers: Record<string, unknown>, sent: SentCall[]): Map<string, string[]> {
  const out = new Map<string, string[]>();
  for (const [exported, value] of Object.entries(wrappers)) {
    if (typeof value !== 'function') continue;
    const before = sent.length;
    // Objects, so that a wrapper reading a field of its argument still runs; only names are kept.
    void (value as (...args: unknown[]) => unknown)({}, {}, {}, {}, {});
    if (sent.length !== before + 1) throw new Error(`${exported} sent ${sent.length - before} commands, not one`);
    const [command, args] = sent[before];
    if (out.has(command)) throw new Error(`${command} has a second wrapper, ${exported}`);
    out.set(command, Object.keys(args ?? {}).sort());
  }
  return out;
}
