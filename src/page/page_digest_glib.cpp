#include <glib.h>

#include "page/page_digest.hpp"

namespace tw::page {

// GLib's digest, not OpenSSL's: this runs as the window serves its first document, and the
// first OpenSSL digest sets up the whole library (milliseconds and 2 MiB the window would
// otherwise not spend until it reaches the network).
std::string sha256_base64(std::string_view text) {
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize length = sizeof digest;
  g_checksum_get_digest(checksum, digest, &length);
  g_checksum_free(checksum);
  gchar* b64 = g_base64_encode(digest, length);
  std::string out(b64);
  g_free(b64);
  return out;
}

}  // namespace tw::page
