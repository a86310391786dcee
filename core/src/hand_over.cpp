#include "tw/core/hand_over.hpp"

#include <cstring>

namespace tw::core {
namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t get_u32(const unsigned char* b) {
  return uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) | (uint32_t{b[3]} << 24);
}

}  // namespace

std::expected<std::string, std::string> encode_hand_over(std::span<const std::string> args) {
  if (args.size() > kHandOverMaxArgs) return std::unexpected("Too many arguments to hand over");
  std::string out(kHandOverMagic, sizeof kHandOverMagic);
  put_u32(out, static_cast<uint32_t>(args.size()));
  for (const auto& a : args) {
    if (out.size() + 4 + a.size() > kHandOverMaxMessage) return std::unexpected("Arguments too long to hand over");
    put_u32(out, static_cast<uint32_t>(a.size()));
    out += a;
  }
  return out;
}

std::optional<std::vector<std::string>> read_hand_over(const ReadExact& read) {
  unsigned char head[8];
  if (!read(head, sizeof head) || std::memcmp(head, kHandOverMagic, sizeof kHandOverMagic) != 0) return std::nullopt;
  const uint32_t count = get_u32(head + 4);
  if (count > kHandOverMaxArgs) return std::nullopt;
  size_t total = sizeof head;
  std::vector<std::string> args;
  args.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char len_bytes[4];
    if (!read(len_bytes, sizeof len_bytes)) return std::nullopt;
    const uint32_t len = get_u32(len_bytes);
    // Checked before reading, so a peer cannot make us allocate or wait for more than the limit.
    total += 4 + size_t{len};
    if (total > kHandOverMaxMessage) return std::nullopt;
    std::string arg(len, '\0');
    if (len > 0 && !read(arg.data(), len)) return std::nullopt;
    args.push_back(std::move(arg));
  }
  return args;
}

std::optional<std::vector<std::string>> decode_hand_over(std::string_view bytes) {
  auto args = read_hand_over([&bytes](void* into, size_t size) {
    if (size > bytes.size()) return false;
    std::memcpy(into, bytes.data(), size);
    bytes.remove_prefix(size);
    return true;
  });
  if (args && !bytes.empty()) return std::nullopt;
  return args;
}

}  // namespace tw::core
