// Feeds arbitrary bytes to the KeyValues reader and checks the tree it returns: every string
// is valid UTF-8, nesting stays within the bound, and path lookup agrees with the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw/core/utf8.hpp"
#include "tw/core/vdf.hpp"

namespace {

void check(const tw::core::VdfBlock& block, size_t depth) {
  if (depth > tw::core::kVdfMaxDepth) std::abort();
  for (const auto& [key, value] : block) {
    if (!tw::core::is_valid_utf8(key)) std::abort();
    if (tw::core::vdf_lookup(block, key) != &value) std::abort();
    if (const std::string* s = value.as_string()) {
      if (!tw::core::is_valid_utf8(*s)) std::abort();
    } else {
      check(*value.as_block(), depth + 1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto root = tw::core::parse_vdf(text)) {
    check(*root, 0);
    if (!root->empty()) {
      const std::string_view first = root->begin()->first;
      if (tw::core::vdf_lookup_path(*root, {first}) != &root->begin()->second) std::abort();
    }
  }
  return 0;
}
