// Feeds arbitrary datagrams to the A2S reply decoder. Besides memory safety it checks that an
// error always renders to a message and that a decoded challenge only comes from a full one.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <variant>

#include "tw/core/a2s.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> datagram(data, size);
  auto reply = tw::core::decode_a2s_reply(datagram);
  if (!reply) {
    if (tw::core::to_string(reply.error()).empty()) std::abort();
    if (reply.error().kind == tw::core::A2sError::Kind::Truncated && reply.error().count > size) std::abort();
    return 0;
  }
  if (size < 5) std::abort();
  if (std::holds_alternative<tw::core::A2sChallenge>(*reply) && size < 9) std::abort();
  return 0;
}
