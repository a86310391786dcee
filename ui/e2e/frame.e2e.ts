// The frame: title bar, brand, navigation, faces and logo, at the window's initial and minimum sizes.
import { check, equal } from './checks.ts';
import { VERSION } from './devhost.ts';
import { withSharedDevhosts } from './fixtures.ts';

const test = withSharedDevhosts({ shared: {} });

const FONT_FILES = [
  'rajdhani-latin-500-normal', 'rajdhani-latin-600-normal', 'rajdhani-latin-700-normal',
  'inter-latin-400-normal', 'inter-latin-500-normal', 'inter-latin-600-normal',
  'jetbrains-mono-latin-400-normal', 'jetbrains-mono-latin-500-normal'
];

for (const [width, height] of [[1280, 800], [1080, 700]]) {
  test(`frame at ${width}×${height}`, async ({ shared: host, open, shot }) => {
    const page = await open(host, { width, height });

    check(await page.evaluate(() => window.__TW_SHELL__ !== undefined), 'the page runs with the shell object');
    equal(
      await page.evaluate(() => [document.documentElement.lang, getComputedStyle(document.body).backgroundColor]),
      ['en-GB', 'rgb(0, 0, 0)'],
      'language and background'
    );

    // Title bar: name and version, three labelled window buttons, 34 pixels high.
    const bar = page.getByRole('banner').filter({ hasText: 'TWLAUNCHER' });
    await bar.getByText(`TWLAUNCHER — ${VERSION}`, { exact: true }).waitFor();
    equal((await bar.boundingBox())?.height, 34, 'title bar height');
    for (const name of ['Minimise window', 'Maximise window', 'Close window']) {
      const button = page.getByRole('button', { name, exact: true });
      equal((await button.boundingBox())?.width, 44, `${name} width`);
      await button.click(); // the devhost has no window to act on; the page must not fail
    }

    // Sidebar: the logo at 44 × 44, the navigation in order, 212 pixels wide.
    const logo = page.getByRole('img', { name: 'Tarnwick' });
    await logo.waitFor();
    equal(
      await logo.evaluate((img: HTMLImageElement) => [img.complete, img.naturalWidth, img.naturalHeight]),
      [true, 44, 44],
      'logo'
    );
    const nav = page.getByRole('navigation', { name: 'Main' });
    equal(
      (await nav.getByRole('link').allInnerTexts()).map((s) => s.trim()),
      ['SIGNAL', 'SERVERS', 'MODS', 'PROFILES', 'DIAGNOSTICS', 'SETTINGS'],
      'navigation entries'
    );
    equal((await page.locator('aside').boundingBox())?.width, 212, 'sidebar width');
    await page.getByRole('heading', { level: 1, name: 'Signal' }).waitFor();

    // Nothing spills sideways at this size.
    check(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), 'no horizontal overflow');

    // The three faces come with the page.
    await page.evaluate(() => document.fonts.ready);
    const loaded = await page.evaluate(() =>
      [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family.replace(/"/g, '')} ${f.weight}`)
    );
    for (const face of ['Rajdhani 700', 'Inter 400', 'JetBrains Mono 400']) check(loaded.includes(face), `${face} loaded (${loaded})`);
    for (const file of FONT_FILES) {
      const res = await page.request.get(`${host.origin}/fonts/${file}.woff2`);
      equal([res.status(), res.headers()['content-type']], [200, 'font/woff2'], file);
    }

    await page.mouse.move(width / 2, height / 2); // no hover left on the window buttons
    await page.waitForTimeout(300); // let their hover colour fade
    await shot(page, `frame-${width}x${height}`);
  });
}

test('shell: copyText puts exactly the text on the clipboard', async ({ shared, open }) => {
  const page = await open(shared);
  const code = 'TW1' + 'x7Kq'.repeat(300) + ' é';
  await page.evaluate((text) => window.__TW_SHELL__!.copyText(text), code);
  equal(await page.evaluate(() => navigator.clipboard.readText()), code, 'clipboard text');
});
