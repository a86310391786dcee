// What the devhost serves for the page: a small built-in page (until the real page is embedded)
// with the shell script placed in its <head>, so `window.__TW_SHELL__` exists before any of
// the page's own scripts run.
//
// Pure function; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace tw::devhost {

std::string page_html(std::string_view shell_script);

}  // namespace tw::devhost
