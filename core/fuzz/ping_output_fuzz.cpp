// Feeds arbitrary tool output to the ping reader and arbitrary host texts to the host check.
// Checks: a "time<" anywhere gives 1, and an accepted host never starts with "-" or holds a
// character outside the allowed set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tw/core/ping_output.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto ms = tw::core::parse_ping_ms(text);
  std::string lower(text);
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower.find("time<") != std::string::npos && ms != 1u) std::abort();
  if (lower.find("time") == std::string::npos && ms) std::abort();

  if (tw::core::is_pingable_host(text)) {
    if (!text.empty() && text.front() == '-') std::abort();
    for (unsigned char c : text) {
      if (c == ' ' || c == '/' || c == ';' || c == '\\' || c >= 0x80 || c < 0x20) std::abort();
    }
  }
  return 0;
}
