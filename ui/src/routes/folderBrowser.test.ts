import { describe, expect, it } from 'vitest';
import type { FolderListing } from '$lib/bridge/commands';
import { FolderBrowserState } from './folderBrowser.svelte';

const listing = (path: string, parent: string | null = null): FolderListing => ({ path, parent, freeBytes: 1, folders: [] });

describe('FolderBrowserState', () => {
  it('opens the first place, goes up, and drops a late answer for a folder already left', async () => {
    const answers = new Map<string, (l: FolderListing) => void>();
    const browser = new FolderBrowserState({
      folderPlaces: async () => [{ kind: 'home', name: 'deck', path: '/home/deck', freeBytes: 5 }],
      listFolders: (path) => new Promise((resolve) => answers.set(path, resolve))
    });
    const started = browser.start();
    await Promise.resolve();
    answers.get('/home/deck')!(listing('/home/deck', '/home'));
    await started;
    expect(browser.listing?.path).toBe('/home/deck');

    const slow = browser.open('/home/deck/slow');
    const up = browser.up();
    answers.get('/home')!(listing('/home', '/'));
    await up;
    answers.get('/home/deck/slow')!(listing('/home/deck/slow', '/home/deck'));
    await slow;
    expect(browser.listing?.path).toBe('/home');
    expect(browser.loading).toBe(false);
  });

  it('shows the refusal and keeps the folder it showed', async () => {
    const browser = new FolderBrowserState({
      folderPlaces: async () => [],
      listFolders: async (path) => {
        if (path === '/bad') throw '/bad is a link; links are not followed';
        return listing(path);
      }
    });
    await browser.open('/good');
    await browser.open('/bad');
    expect(browser.error).toBe('/bad is a link; links are not followed');
    expect(browser.listing?.path).toBe('/good');
  });
});
