import { describe, expect, it, vi } from 'vitest';
import type { WorkshopAsset, WorkshopAssetDetail, WorkshopPage } from '$lib/bridge/types';
import { deferred, makeStore } from '$lib/testing/fakes';
import { WorkshopModel } from './workshop.svelte';

const asset = (id: string) => ({ id, name: id }) as WorkshopAsset;
const page = (...ids: string[]): WorkshopPage => ({ assets: ids.map(asset), total: ids.length, page: 0 });

function model(workshopSearch: (q: string) => Promise<WorkshopPage>, workshopGet: (id: string) => Promise<WorkshopAssetDetail> = async () => Promise.reject('unused')) {
  const { store } = makeStore();
  return { store, m: new WorkshopModel({ store, workshopSearch: vi.fn(workshopSearch), workshopGet: vi.fn(workshopGet) }) };
}

describe('workshop search', () => {
  it.each([
    ['answers', (d: ReturnType<typeof deferred<WorkshopPage>>) => d.resolve(page('OLD'))],
    ['fails', (d: ReturnType<typeof deferred<WorkshopPage>>) => d.reject('timed out')]
  ])('an older query that %s late neither fills the list nor toasts', async (_, settle) => {
    const old = deferred<WorkshopPage>();
    const fresh = deferred<WorkshopPage>();
    const answers = [old, fresh];
    const { m, store } = model(() => answers.shift()!.promise);
    m.text = 'rhs';
    const first = m.search();
    m.text = 'rhs status';
    const second = m.search();
    fresh.resolve(page('NEW'));
    await second;
    settle(old);
    await first;
    expect([m.results?.map((a) => a.id), m.searching, store.toasts]).toEqual([['NEW'], false, []]);
  });

  it('clearing the box empties the list, even with a query still out', async () => {
    const out = deferred<WorkshopPage>();
    const answers = [Promise.resolve(page('A')), out.promise];
    const { m } = model(() => answers.shift()!);
    m.text = 'rhs';
    await m.search();
    m.text = 'rhs status';
    const running = m.search();
    m.text = '  ';
    await m.search();
    out.resolve(page('LATE'));
    await running;
    expect([m.results, m.searching]).toEqual([null, false]);
  });

  it('a failed query shows no results and says the workshop is unreachable', async () => {
    const { m, store } = model(async () => Promise.reject('HTTP 503'));
    m.text = 'rhs';
    await m.search();
    expect([m.results, m.total]).toEqual([[], 0]);
    expect(store.toasts.map((t) => [t.title, t.body])).toEqual([['Workshop unreachable', 'HTTP 503']]);
  });

  it('an asset answer arriving after the dialog was closed does not open it again', async () => {
    const detail = deferred<WorkshopAssetDetail>();
    const { m } = model(async () => page(), () => detail.promise);
    const opening = m.open('A');
    expect(m.loadingAsset).toBe(true);
    m.closeAsset();
    detail.resolve({ id: 'A', name: 'A' } as WorkshopAssetDetail);
    await opening;
    expect([m.asset, m.loadingAsset]).toEqual([null, false]);
  });
});
