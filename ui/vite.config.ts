import { sveltekit } from '@sveltejs/kit/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [sveltekit()],
  // Tests run the stores as the page does: Svelte's browser runtime, not its server one.
  resolve: process.env.VITEST ? { conditions: ['browser'] } : undefined,
  build: {
    // The build is embedded in the executable: keep it lean.
    sourcemap: false,
    reportCompressedSize: false
  },
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node'
  }
});
