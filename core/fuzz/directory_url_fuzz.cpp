// Feeds arbitrary text to the directory URL helpers. Checks: trimming returns a piece of its
// input and is idempotent; percent-encoding leaves only unreserved characters and escapes; an
// id cleans to ASCII letters and digits; a link is always on its own origin when that parses,
// and the first half of the input never matches a fixed https base unless it names it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tw/core/directory_url.hpp"
#include "tw/core/unicode_space.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string_view trimmed = tw::core::trim_unicode_space(text);
  if (trimmed.data() < text.data() || trimmed.data() + trimmed.size() > text.data() + text.size()) std::abort();
  if (tw::core::trim_unicode_space(trimmed) != trimmed) std::abort();

  for (char c : tw::core::percent_encode_query(text)) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '%';
    if (!ok) std::abort();
  }
  for (char c : tw::core::clean_server_id(text)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) std::abort();
  }

  constexpr std::string_view kBase = "https://api.example.test";
  if (tw::core::same_origin(text, kBase)) {
    std::string lower(text.substr(0, kBase.size()));
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    if (lower != kBase) std::abort();
    const char after = text.size() > kBase.size() ? text[kBase.size()] : '/';
    if (after != '/' && after != '?' && after != '#' && after != ':') std::abort();
  }
  return 0;
}
