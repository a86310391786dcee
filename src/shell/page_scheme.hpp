// The page's own URL scheme. twl://app/<path> is answered from the files embedded in the
// executable (assets.hpp), with the single-page fallback to index.html and the page's
// content-security policy on every answer; nothing is read from disk and no port is opened.
// A build without the page answers every route with a short notice saying so.
//
// Thread safety: WebKit calls the handler on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace tw::shell {

inline constexpr char kPageScheme[] = "twl";
// The page's origin and start address (its root route, not "/index.html").
inline constexpr std::string_view kPageOrigin = "twl://app";
inline constexpr char kPageStartUrl[] = "twl://app/";

// True for addresses inside the page (same scheme and host).
bool is_page_url(std::string_view uri);

// Registers the scheme with `context`, as a secure origin that may load its own modules.
void register_page_scheme(WebKitWebContext* context);

}  // namespace tw::shell
