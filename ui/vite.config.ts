import { readFileSync } from 'node:fs';
import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

// The version has one source, the project version in the top CMakeLists.txt; the native side
// gets it from there too, so the page and the program never disagree.
function projectVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const found = /project\(\s*twlauncher\s+VERSION\s+([0-9][0-9.]*)/i.exec(cmake);
  if (!found) throw new Error('no project version in ../CMakeLists.txt');
  return found[1];
}

export default defineConfig({
  plugins: [sveltekit()],
  define: { __TW_VERSION__: JSON.stringify(projectVersion()) },
  // Tests run the stores as the page does: Svelte's browser runtime, not its server one.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  build: {
    // The build is embedded in the executable: keep it lean.
    sourcemap: false,
    reportCompressedSize: false
  },
  test: {
    projects: [
      { extends: true, test: { name: 'node', include: ['src/**/*.test.ts'], exclude: ['src/**/*.svelte.test.ts'], environment: 'node' } },
      // Models whose reactions are under test: compiled as the page is, so that `$effect` runs.
      { extends: true, test: { name: 'client', include: ['src/**/*.svelte.test.ts'], environment: './src/lib/testing/clientEnvironment.ts' } }
    ]
  }
});
