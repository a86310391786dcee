// Any text either fails to decode or decodes to a payload that survives a second trip through
// the encoder and decoder unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw/core/share_code.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto payload = tw::core::decode_share_code(text);
  if (!payload) {
    if (payload.error().message().empty()) __builtin_trap();
    return 0;
  }
  const auto code = tw::core::encode_share_code(*payload);
  if (!code) __builtin_trap();
  const auto again = tw::core::decode_share_code(*code);
  if (!again || *again != *payload) __builtin_trap();
  return 0;
}
