import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    // A single-page app carried inside the executable: one fallback document, every route
    // rendered in the web view.
    adapter: adapter({ fallback: 'index.html', strict: true }),
    // Scripts and styles inside index.html: the window's first paint waits for one request, not a
    // dozen (the web view keeps no memory cache, so preloaded modules would be fetched twice).
    // Absolute asset paths, so the fonts resolve from any address the page starts at.
    output: { bundleStrategy: 'inline' },
    paths: { relative: false },
    // The window forbids inline scripts; the hash admits SvelteKit's own start-up script.
    csp: {
      mode: 'hash',
      directives: {
        'default-src': ['self'],
        'script-src': ['self'],
        'style-src': ['self', 'unsafe-inline'],
        'font-src': ['self'],
        'connect-src': ['self'],
        'img-src': ['self', 'data:', 'https:'],
        'object-src': ['none'],
        'base-uri': ['self']
      }
    }
  }
};

export default config;
