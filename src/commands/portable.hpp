// The portable bundle's commands, for the Settings screen:
//   portable_status            {"bundle": <folder as shown> | null, "menuEntry": bool}; bundle is
//                              null for an installed copy
//   set_portable_menu_entry    {installed: bool} puts the bundle into the applications menu or
//                              takes it out; answers portable_status, or
//                              "Not running from the portable bundle." /
//                              "Cannot change the applications menu (<error>)"
//
// The work is app/config/desktop_integration.hpp's.
//
// Thread safety: both run on the main thread.
#pragma once

#include "commands/register_all.hpp"
