// The Servers screen keeps a chosen server through every list that replaces the one it was chosen
// in, with the server's own figures throughout; and a load that waits for the directory's limits
// says so. Against the real devhost, a loopback directory whose answers a test can hold back, and
// loopback game servers answering A2S.
import type { Page } from '@playwright/test';
import { check, equal, eventually } from './checks.ts';
import { withSharedDevhosts } from './fixtures.ts';
import { startResponder } from './a2s.ts';
import { directoryOf, startRelay } from './relay.ts';

// Two watched servers that answer A2S with other counts than the relay's, and one that is not
// watched (the answer of the search typed first).
const loud = await startResponder('127.0.0.81', 'Loud Relay', 25);
const spare = await startResponder('127.0.0.82', 'Spare Watch', 7);
const servers = directoryOf(300);
servers[10] = { ...servers[10], name: 'Loud Relay', ip: loud.host, portQuery: loud.port, players: 20, maxPlayers: 64, status: 'online' };
servers[11] = { ...servers[11], name: 'Spare Watch', ip: spare.host, portQuery: spare.port, players: 3, maxPlayers: 64, status: 'online' };
servers[12] = { ...servers[12], name: 'Other Place', status: 'online' };
const relay = await startRelay(servers);
const hosts = withSharedDevhosts({ host: { args: ['--battlemetrics', relay.url] } });

const RUNS = 20;
const panel = (page: Page) => page.getByRole('complementary', { name: 'Server detail' });
const row = (page: Page, name: string) => page.locator('table.servers tbody tr').filter({ hasText: name });
const kicker = async (page: Page) => (await page.getByTestId('servers-kicker').textContent()) ?? '';
const squash = (s: string) => s.replace(/\s+/g, ' ').trim();

/** The next directory answer the page receives for `search`. */
function answerTo(page: Page, search: string) {
  return page.waitForResponse((r) => r.url().includes('/api/invoke/fetch_servers') && (r.request().postData() ?? '').includes(`"search":"${search}"`));
}

/**
 * Starts recording, on every change of the page, whether the panel fell back to "No selection"
 * or the Loud Relay row showed the relay's figures instead of its own.
 */
async function watchForLapses(page: Page): Promise<void> {
  await page.evaluate(() => {
    const w = window as unknown as { lapses: string[]; lapseObserver?: MutationObserver };
    w.lapses = [];
    w.lapseObserver?.disconnect();
    const look = () => {
      const aside = document.querySelector('aside.detail');
      if (aside?.textContent?.includes('No selection')) w.lapses.push('panel: No selection');
      else if (!aside?.querySelector('h2')?.textContent?.includes('Loud Relay')) w.lapses.push(`panel: ${aside?.querySelector('h2')?.textContent}`);
      for (const tr of document.querySelectorAll('table.servers tbody tr')) {
        if (!tr.textContent?.includes('Loud Relay')) continue;
        const players = tr.querySelector('td:nth-child(4)')?.textContent;
        const source = tr.querySelector('.src')?.textContent ?? 'no source';
        if (players !== '25/64' || !source.startsWith('live')) w.lapses.push(`row: ${players} ${source}`);
      }
    };
    w.lapseObserver = new MutationObserver(look);
    w.lapseObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    look();
  });
}
const lapses = (page: Page) => page.evaluate(() => [...new Set((window as unknown as { lapses: string[] }).lapses)]);

const test = hosts.extend<{ ready: () => Promise<Page> }>({
  ready: async ({ host, open }, use) => {
    await use(async () => {
      const state = (await host.invoke('get_app_state')).result as { config: Record<string, unknown> };
      await host.invoke('save_config', { config: { ...state.config, favorites: [servers[10].id, servers[11].id] } });
      const page = await open(host, { path: '/servers' });
      await eventually(async () => / · 300 servers · \d+ (s|min) ago$/.test(await kicker(page)), true, 'first load', 30_000);
      await page.getByRole('tab', { name: /^Favourites/ }).click();
      return page;
    });
  }
});

/**
 * The start of each run: the search "Other" answered (so the watched servers are listed by id on
 * the watched tab, with their own figures) and the spare watched server selected.
 */
async function fromOther(page: Page): Promise<void> {
  const answered = answerTo(page, 'Other');
  await page.getByRole('searchbox', { name: 'Search servers' }).fill('Other');
  await answered;
  await eventually(async () => / · 1 servers · \d+ (s|min) ago$/.test(await kicker(page)), true, 'search "Other" shown');
  await eventually(async () => (await row(page, 'Loud Relay').locator('.src').textContent())?.startsWith('live') ?? false, true, 'Loud Relay live', 10_000);
  await row(page, 'Spare Watch').click();
  await panel(page).getByRole('heading', { name: 'Spare Watch' }).waitFor();
}

/** After the "Loud" answer: Loud Relay still chosen, with its own figures, and nothing lapsed meanwhile. */
async function stillChosen(page: Page, run: string): Promise<void> {
  await eventually(async () => / · 1 servers · \d+ (s|min) ago$/.test(await kicker(page)), true, `${run}: search "Loud" shown`);
  await panel(page).getByRole('heading', { name: 'Loud Relay' }).waitFor({ timeout: 1000 });
  equal(squash(await panel(page).getByTestId('panel-players').innerText()), '25/64', `${run}: the panel's own count`);
  check((await row(page, 'Loud Relay').getAttribute('aria-selected')) === 'true', `${run}: the row is marked`);
  equal(await lapses(page), [], `${run}: lapses while the lists were replaced`);
}

test('servers: a watched server chosen right after typing stays chosen, with its own figures, when an earlier search answers late', async ({ ready }) => {
  test.setTimeout(240_000);
  const page = await ready();
  const box = page.getByRole('searchbox', { name: 'Search servers' });
  for (let i = 0; i < RUNS; i++) {
    await fromOther(page);
    // A pause in typing sent "Oth"; its answer is still out when the whole word is typed.
    const early = relay.hold('Oth');
    await box.fill('Oth');
    await eventually(async () => early.arrived, true, 'the early search asked');
    const answered = answerTo(page, 'Loud');
    await box.fill('Loud');
    await row(page, 'Loud Relay').click();
    await watchForLapses(page);
    early.release();
    await answered;
    await stillChosen(page, `run ${i + 1}`);
  }
});

test('servers: a watched server chosen while its search is held back stays chosen, with its own figures, when the answer arrives', async ({ ready }) => {
  test.setTimeout(240_000);
  const page = await ready();
  const box = page.getByRole('searchbox', { name: 'Search servers' });
  for (let i = 0; i < RUNS; i++) {
    await fromOther(page);
    const held = relay.hold('Loud');
    const answered = answerTo(page, 'Loud');
    await box.fill('Loud');
    await eventually(async () => held.arrived, true, 'the search asked');
    await row(page, 'Loud Relay').click();
    await watchForLapses(page);
    held.release();
    await answered;
    await stillChosen(page, `run ${i + 1}`);
  }
});

test('servers: a refresh that waits for the directory\'s limits says so, then shows the answer', async ({ ready, shot }) => {
  const page = await ready();
  await page.getByRole('tab', { name: /^All/ }).click();
  // The directory refuses the next request; the launcher waits its 3 s and asks again.
  relay.refuse = 1;
  const answered = answerTo(page, 'Place');
  await page.getByRole('searchbox', { name: 'Search servers' }).fill('Place');
  const line = page.getByRole('status').filter({ hasText: /^Directory busy/ });
  await line.waitFor({ timeout: 5000 });
  check(/^Directory busy — refreshing in [1-3] s$/.test(squash(await line.innerText())), `the wait line (${await line.innerText()})`);
  await shot(page, 'servers-directory-busy');
  await page.setViewportSize({ width: 1080, height: 800 });
  await shot(page, 'servers-directory-busy-1080');
  await answered;
  await row(page, 'Other Place').waitFor();
  await line.waitFor({ state: 'detached' });
  equal(relay.refuse, 0, 'the refused request was asked again');
  equal(await page.getByRole('region', { name: 'Notifications' }).getByText('Relay refresh failed').count(), 0, 'no failure toast');
});
