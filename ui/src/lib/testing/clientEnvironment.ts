// A test environment on Node whose modules are compiled as the page's are: Svelte's client
// output, in which `$effect` runs. (Node's own output drops effects, and with them the reactions
// a model sets going.) Chosen per file, with a `@vitest-environment` line naming this file.

import { builtinEnvironments, type Environment } from 'vitest/runtime';

export default {
  name: 'client-on-node',
  viteEnvironment: 'client',
  setup: (global, options) => builtinEnvironments.node.setup(global, options)
} satisfies Environment;
