// Feeds arbitrary bytes through the directory answer path: strict parse, mapping, and the
// page's JSON form. Besides memory safety it checks that a mapped page always serialises (its
// strings came from valid JSON, so they are valid UTF-8) and that mapping is deterministic.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw/core/server_directory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto document = tw::core::json::parse_strict(text);
  if (!document) return 0;
  const auto page = tw::core::map_server_page(*document);
  if (!page) return 0;
  try {
    (void)tw::core::to_json(*page).dump();
  } catch (...) {
    std::abort();
  }
  if (!(tw::core::map_server_page(*document) == page)) std::abort();
  return 0;
}
