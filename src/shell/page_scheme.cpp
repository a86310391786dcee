#include "shell/page_scheme.hpp"

#include <string>

#include "page/assets.hpp"
#include "page/page_security.hpp"

namespace tw::shell {
namespace {

constexpr std::string_view kNoPage =
    "<!doctype html>\n<html lang=\"en-GB\">\n<head><meta charset=\"utf-8\"><title>TWLauncher</title></head>\n"
    "<body style=\"background:#000;color:#d8edf4;font:14px sans-serif;padding:48px\">\n"
    "<p>This build of TWLauncher carries no page: build it with the page sources in its ui folder.</p>\n"
    "</body>\n</html>\n";

void finish(WebKitURISchemeRequest* request, int status, std::string_view mime, const void* data, size_t size,
            const std::string& policy) {
  // The bytes live as long as the process (embedded data or a static string): no copy.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), status == 200 ? "OK" : "Not Found");
  const std::string type(mime);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Headers given here replace the response's own, so the type is repeated among them (without
  // it, checks that read the header, such as strict style sheets, see no type at all).
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  static constexpr char kEmpty[] = "";
  if (!uri || !path || !is_page_url(uri)) {
    finish(request, 404, "text/plain; charset=utf-8", kEmpty, 0, page::content_security_policy());
    return;
  }
  if (const page::Asset* asset = page::resolve_page_asset(path)) {
    const bool html = asset->mime.starts_with("text/html");
    const std::string policy = page::content_security_policy(html ? page::inline_script_hashes(asset->text())
                                                            : std::vector<std::string>{});
    finish(request, 200, asset->mime, asset->begin, asset->bytes().size(), policy);
    return;
  }
  if (!page::page_embedded() && page::resolve_page_path(path, [](std::string_view p) { return p == page::kIndexPath; })) {
    finish(request, 200, "text/html; charset=utf-8", kNoPage.data(), kNoPage.size(), page::content_security_policy());
    return;
  }
  finish(request, 404, "text/plain; charset=utf-8", kEmpty, 0, page::content_security_policy());
}

}  // namespace

bool is_page_url(std::string_view uri) {
  return uri.starts_with(kPageOrigin) && uri.size() > kPageOrigin.size() && uri[kPageOrigin.size()] == '/';
}

void register_page_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kPageScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

}  // namespace tw::shell
