// Any bytes either fail to decode or decode to arguments that encode back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw/core/hand_over.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto args = tw::core::decode_hand_over(bytes);
  if (!args) return 0;
  const auto again = tw::core::encode_hand_over(*args);
  if (!again || *again != bytes) __builtin_trap();
  return 0;
}
