#include "loopback/token.hpp"

#include <array>
#include <string_view>

#include "tw/core/digest.hpp"

namespace tw::loopback {

std::expected<std::string, std::string> make_token() {
  std::array<unsigned char, 32> bytes{};
  if (auto filled = core::random_bytes(bytes); !filled) {
    return std::unexpected("Cannot make a random token (" + filled.error() + ")");
  }
  return core::to_hex(bytes);
}

// Every byte is compared, so the time taken does not tell how much of a guess was right.
bool token_equals(std::string_view presented, std::string_view token) {
  if (presented.size() != token.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < token.size(); ++i) {
    differ |= static_cast<unsigned char>(presented[i] ^ token[i]);
  }
  return differ == 0;
}

}  // namespace tw::loopback
