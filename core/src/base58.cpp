#include "tw/core/base58.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace tw::core {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

// Five base-58 digits per 32-bit limb: 58^5 < 2^32 < 58^6.
constexpr int kDigitsPerLimb = 5;
constexpr uint32_t kLimbBase = 58u * 58u * 58u * 58u * 58u;  // 656,356,768

constexpr std::array<int8_t, 256> make_digit_table() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kDigit = make_digit_table();

uint32_t pow58(int n) {
  uint32_t p = 1;
  for (int i = 0; i < n; ++i) p *= 58;
  return p;
}

}  // namespace

std::string base58_encode(std::string_view bytes) {
  size_t zeros = 0;
  while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;
  const std::string_view rest = bytes.substr(zeros);

  // The number in base 58^5, least significant limb first. Bytes go in four at a time:
  // limb * 2^32 + carry stays below 2^62.
  std::vector<uint32_t> limbs;
  limbs.reserve(rest.size() * 8 / 29 + 2);
  size_t i = 0;
  size_t group = rest.size() % 4;
  if (group == 0) group = 4;
  while (i < rest.size()) {
    uint64_t value = 0;
    for (size_t k = 0; k < group; ++k) value = (value << 8) | static_cast<unsigned char>(rest[i + k]);
    const uint64_t mul = uint64_t{1} << (8 * group);
    uint64_t carry = value;
    for (auto& limb : limbs) {
      const uint64_t t = uint64_t{limb} * mul + carry;
      limb = static_cast<uint32_t>(t % kLimbBase);
      carry = t / kLimbBase;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<uint32_t>(carry % kLimbBase));
      carry /= kLimbBase;
    }
    i += group;
    group = 4;
  }

  std::string out(zeros, '1');
  out.reserve(zeros + limbs.size() * kDigitsPerLimb);
  for (size_t l = limbs.size(); l-- > 0;) {
    char digits[kDigitsPerLimb];
    uint32_t v = limbs[l];
    for (int d = kDigitsPerLimb - 1; d >= 0; --d) {
      digits[d] = kAlphabet[v % 58];
      v /= 58;
    }
    int first = 0;
    // The top limb is written without its leading zero digits.
    if (l + 1 == limbs.size()) {
      while (first < kDigitsPerLimb - 1 && digits[first] == '1') ++first;
    }
    out.append(digits + first, digits + kDigitsPerLimb);
  }
  return out;
}

std::optional<std::string> base58_decode(std::string_view text) {
  for (const char c : text) {
    if (kDigit[static_cast<unsigned char>(c)] < 0) return std::nullopt;
  }
  size_t zeros = 0;
  while (zeros < text.size() && text[zeros] == '1') ++zeros;
  const std::string_view rest = text.substr(zeros);

  // The number in base 2^32, least significant limb first. Digits go in five at a time:
  // limb * 58^5 + carry stays below 2^62.
  std::vector<uint32_t> limbs;
  limbs.reserve(rest.size() * 3 / 16 + 2);
  size_t i = 0;
  size_t group = rest.size() % kDigitsPerLimb;
  if (group == 0) group = kDigitsPerLimb;
  while (i < rest.size()) {
    uint64_t value = 0;
    for (size_t k = 0; k < group; ++k) value = value * 58 + static_cast<uint64_t>(kDigit[static_cast<unsigned char>(rest[i + k])]);
    const uint64_t mul = pow58(static_cast<int>(group));
    uint64_t carry = value;
    for (auto& limb : limbs) {
      const uint64_t t = uint64_t{limb} * mul + carry;
      limb = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<uint32_t>(carry));
    i += group;
    group = kDigitsPerLimb;
  }

  std::string out(zeros, '\0');
  out.reserve(zeros + limbs.size() * 4);
  bool leading = true;
  for (size_t l = limbs.size(); l-- > 0;) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      const char byte = static_cast<char>((limbs[l] >> shift) & 0xFF);
      if (leading && byte == '\0') continue;
      leading = false;
      out.push_back(byte);
    }
  }
  return out;
}

}  // namespace tw::core
