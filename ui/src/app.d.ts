// See https://svelte.dev/docs/kit/types#app.d.ts
declare global {
  namespace App {}
  /** The program's version, put in by the build from the project version (vite.config.ts). */
  const __TW_VERSION__: string;
}

export {};
