// Feeds arbitrary bytes to every addon-format reader that takes untrusted text: the meta
// document, the manifest and the project-file scanner.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tw/core/addons.hpp"
#include "tw/core/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  if (const auto meta = tw::core::parse_addon_meta(bytes)) {
    // Whatever parses must be fully walkable.
    size_t files = 0;
    for (const auto& v : meta->meta.versions) files += v.package.files.size() + v.dependencies.size();
    if (files > size) __builtin_trap();
  }

  if (const auto manifest = tw::core::parse_manifest(bytes)) {
    if (manifest->fragments.size() > size) __builtin_trap();
  }

  const tw::core::GprojInfo project = tw::core::scan_gproj(bytes);
  size_t total = project.title ? project.title->size() : 0;
  for (const auto& dep : project.dependencies) total += dep.size();
  // Every byte of a string belongs to at most one token.
  if (total > size) __builtin_trap();
  return 0;
}
