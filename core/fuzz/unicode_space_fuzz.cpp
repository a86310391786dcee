// Feeds arbitrary bytes to the white-space helpers. Checks: trimming gives a piece of its input
// and is idempotent; splitting gives non-empty pieces of the input in order, each of which
// splits to itself, separated by gaps that are nothing but white space; the trimmed text
// splits the same way.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw/core/unicode_space.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tw::core::split_unicode_space;
  using tw::core::trim_unicode_space;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string_view trimmed = trim_unicode_space(text);
  if (trimmed.data() < text.data() || trimmed.data() + trimmed.size() > text.data() + text.size()) std::abort();
  if (trim_unicode_space(trimmed) != trimmed) std::abort();

  const auto pieces = split_unicode_space(text);
  const char* at = text.data();
  for (const std::string_view piece : pieces) {
    if (piece.empty() || piece.data() < at || piece.data() + piece.size() > text.data() + text.size()) std::abort();
    if (!trim_unicode_space(std::string_view(at, piece.data() - at)).empty()) std::abort();
    const auto again = split_unicode_space(piece);
    if (again.size() != 1 || again[0] != piece) std::abort();
    at = piece.data() + piece.size();
  }
  if (!trim_unicode_space(std::string_view(at, text.data() + text.size() - at)).empty()) std::abort();
  if (split_unicode_space(trimmed) != pieces) std::abort();
  if (pieces.empty() != trimmed.empty()) std::abort();
  return 0;
}
