// The SHA-256 of a text in base64, for the page's content-security policy (hashes of its inline
// scripts). Two builds of it: GLib's digest in the window, the core digest where there is no GLib.
#pragma once

#include <string>
#include <string_view>

namespace tw::page {

std::string sha256_base64(std::string_view text);

}  // namespace tw::page
