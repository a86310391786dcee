// The script the launcher injects into every document before the page's own scripts run. It is
// built on its own into one self-contained file; the serving program puts its settings (one
// JSON object) in place of the name below before it serves the script.

import { installShell } from './install';
import type { ShellSettings } from './types';

declare const __TW_SHELL_SETTINGS__: ShellSettings;

installShell(window, __TW_SHELL_SETTINGS__);
