import { describe, expect, it, vi } from 'vitest';
import native from './native-commands.json';
import { wrapperCalls, type NativeCommand, type SentCall } from './sentCommands';

const sent = vi.hoisted(() => [] as SentCall[]);
vi.mock('./client', () => ({
  invoke: (command: string, args?: Record<string, unknown>) => {
    sent.push([command, args]);
    return Promise.resolve(null);
  }
}));

const wrappers = await import('./commands');
const page = wrapperCalls(wrappers, sent);
const table = native as NativeCommand[];

// native-commands.json is the native command table as the devhost prints it (a native test
// keeps the two equal); these hold the page's wrappers to it.
describe("the page's command wrappers", () => {
  it('call every native command and no other', () => {
    const served = table.map((c) => c.name).sort();
    const called = [...page.keys()].sort();
    expect(served.filter((name) => !page.has(name)), 'served but without a wrapper').toEqual([]);
    expect(called.filter((name) => !served.includes(name)), 'called but not served').toEqual([]);
  });

  it('send the arguments each command declares, by name', () => {
    const wrong: string[] = [];
    for (const command of table) {
      const names = page.get(command.name);
      if (!names) continue;
      const declared = command.args.map((a) => a.name);
      for (const name of names) if (!declared.includes(name)) wrong.push(`${command.name}: sends undeclared \`${name}\``);
      for (const a of command.args) if (!a.optional && !names.includes(a.name)) wrong.push(`${command.name}: leaves out \`${a.name}\``);
    }
    expect(wrong).toEqual([]);
  });
});
