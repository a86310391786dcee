// The content-security policy the page is served with, and the HTML helpers it needs.
//
// The policy: scripts, styles, fonts and connections only from the page's own origin; inline
// styles allowed; images from the page itself, data: URIs and the workshop's image CDN over
// HTTPS. The page's HTML carries a small inline start-up script (and the development host puts
// the shell script inline too); rather than allowing every inline script, the policy names
// each inline script of the HTML being served by its SHA-256, so exactly those run. No plugins,
// no <base>, no form submissions (every form is handled by script), and no framing: served from
// the loopback server to a default browser, another local site counts as the same site, so the
// page must not be framable under a click trap. The policy is sent as a header (framing rules are
// ignored in a <meta> policy).
//
// Pure functions; safe on any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tw::page {

// The host the workshop serves its thumbnails from.
inline constexpr std::string_view kWorkshopImageHost = "ar-gcp-cdn.bistudio.com";

// The directives that switch off what the page never uses.
inline constexpr std::string_view kLockdownDirectives =
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// CSP source expressions ('sha256-<base64>') for the contents of every inline <script> element
// (one without a src attribute) of `html`, in document order.
std::vector<std::string> inline_script_hashes(std::string_view html);

// The policy, admitting the given inline-script sources besides 'self'.
std::string content_security_policy(std::span<const std::string> inline_script_sources = {});

// `html` with `script` as an inline <script> element placed first in its <head> (so it runs
// before any of the page's own scripts); when there is no <head> start tag, at the very start.
std::string inject_head_script(std::string_view html, std::string_view script);

}  // namespace tw::page
