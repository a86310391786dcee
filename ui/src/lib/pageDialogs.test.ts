import { describe, expect, it } from 'vitest';
import { PageDialogQueue } from './pageDialogs.svelte';

describe('PageDialogQueue', () => {
  it('shows one dialog at a time, in order, and settles each once', async () => {
    const q = new PageDialogQueue();
    const asked = q.confirm('Delete it?');
    const picked = q.pickFolder('');
    const told = q.message('Done');
    const first = q.current;
    expect(first).toMatchObject({ kind: 'confirm', text: 'Delete it?' });
    if (first?.kind !== 'confirm') throw new Error('no confirm');
    first.done(true);
    first.done(false); // a second answer (a double click) changes nothing
    expect(await asked).toBe(true);

    const second = q.current;
    expect(second).toMatchObject({ kind: 'folder', title: 'Choose a folder' });
    if (second?.kind !== 'folder') throw new Error('no folder');
    second.done('/run/media/deck/SD');
    expect(await picked).toBe('/run/media/deck/SD');
    expect(q.current).toMatchObject({ kind: 'message', text: 'Done' });
    q.cancelAll();
    await told;
    expect(q.current).toBeNull();
  });

  it('answers waiting dialogs as cancelled when they are all put away', async () => {
    const q = new PageDialogQueue();
    const answers = Promise.all([q.confirm('Sure?'), q.pickFolder('Choose addon storage folder')]);
    q.cancelAll();
    expect(await answers).toEqual([false, null]);
  });
});
