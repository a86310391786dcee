// What the devhost serves for the page: a small built-in page (until the real page is embedded),
// or a built page's index.html, with the shell script placed first in its <head>, so
// `window.__TW_SHELL__` exists before any of the page's own scripts run (and before the page's
// own content-security policy, which admits no inline script of ours, takes effect).
//
// Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace tw::devhost {

std::string page_html(std::string_view shell_script);

// `html` with `<script>shell_script</script>` right after its opening <head> tag (found without
// regard to letter case); without a <head>, at the very start.
std::string with_shell_script(std::string_view html, std::string_view shell_script);

}  // namespace tw::devhost
