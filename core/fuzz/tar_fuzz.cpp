// The bundle's archive reader on arbitrary bytes, fed in two pieces: it must refuse or read,
// never crash or run away.
#include <cstddef>
#include <cstdint>

#include "tw/core/tar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tw::core::tar;
  size_t seen = 0;
  ZstdTarReader reader({.begin = [](const Entry&) -> std::expected<void, std::string> { return {}; },
                        .data = [&](std::span<const uint8_t> d) -> std::expected<void, std::string> {
                          seen += d.size();
                          return {};
                        },
                        .end = []() -> std::expected<void, std::string> { return {}; }},
                       Limits{.max_total = 1 << 24, .max_entries = 1000});
  const size_t half = size / 2;
  if (reader.feed({data, half})) {
    if (reader.feed({data + half, size - half})) (void)reader.finish();
  }
  return 0;
}
