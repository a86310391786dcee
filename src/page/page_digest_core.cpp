#include "page/page_digest.hpp"
#include "tw/core/digest.hpp"

namespace tw::page {

std::string sha256_base64(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const auto digest = core::sha256(text);
  std::string out;
  for (size_t i = 0; i < digest.size(); i += 3) {
    const unsigned b0 = digest[i];
    const unsigned b1 = i + 1 < digest.size() ? digest[i + 1] : 0;
    const unsigned b2 = i + 2 < digest.size() ? digest[i + 2] : 0;
    out.push_back(kAlphabet[b0 >> 2]);
    out.push_back(kAlphabet[((b0 & 3) << 4) | (b1 >> 4)]);
    out.push_back(i + 1 < digest.size() ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=');
    out.push_back(i + 2 < digest.size() ? kAlphabet[b2 & 63] : '=');
  }
  return out;
}

}  // namespace tw::page
