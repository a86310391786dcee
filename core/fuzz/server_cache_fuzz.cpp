// Feeds arbitrary bytes to the kept server list's reader. Besides memory safety it checks that
// a refusal always says why, and that whatever it accepts reads back the same after being
// written again (so a save never turns a good list into one the next start refuses).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw/core/server_cache.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto cache = tw::core::decode_server_cache(text);
  if (!cache) {
    if (cache.error().empty()) std::abort();
    return 0;
  }
  auto again = tw::core::decode_server_cache(tw::core::encode_server_cache(*cache));
  if (!again || !(*again == *cache)) std::abort();
  return 0;
}
