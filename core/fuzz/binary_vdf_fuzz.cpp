// Feeds arbitrary bytes to the binary KeyValues reader. Whatever it accepts must write back as
// the same bytes; a shortcuts file it accepts must take a new entry and read back with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw/core/binary_vdf.hpp"
#include "tw/core/steam_shortcuts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto tree = tw::core::parse_binary_vdf(bytes);
  if (!tree) return 0;
  if (tw::core::write_binary_vdf(*tree) != bytes) std::abort();
  auto file = tw::core::parse_shortcuts_file(bytes);
  if (!file) return 0;
  const size_t before = tw::core::list_shortcuts(*file).size();
  const auto never = [](const tw::core::SteamShortcut&) { return false; };
  tw::core::put_shortcut(*file, {.app_name = "n", .exe = "\"e\"", .launch_options = "--x"}, never);
  const auto again = tw::core::parse_shortcuts_file(tw::core::write_shortcuts_file(*file));
  if (!again || tw::core::list_shortcuts(*again).size() != before + 1) std::abort();
  const auto ours = [](const tw::core::SteamShortcut& s) { return s.launch_options == "--x"; };
  tw::core::remove_shortcuts(*file, ours);
  if (tw::core::list_shortcuts(*file).size() > before) std::abort();
  return 0;
}
