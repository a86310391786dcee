/*
 * Turns the page's JSON array into ServerMod values one element at a time, stopping at the first
 * thing of the wrong type, so a caller gets either the whole list or one message.
 */
#include "app/launch/server_mods_input.hpp"

#include "tw/core/strict_json.hpp"

namespace tw::app {

std::expected<std::vector<core::ServerMod>, std::string> server_mods_from_json(const Json& value) {
  if (!value.is_array()) return std::unexpected("invalid type: " + core::json::kind_name(value) + ", expected an array");
  std::vector<core::ServerMod> mods;
  mods.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const Json& element = value[i];
    // Counted from zero: a wrong type in the second entry is reported as "(element 1)".
    const std::string at = " (element " + std::to_string(i) + ")";
    if (!element.is_object()) {
      return std::unexpected("invalid type: " + core::json::kind_name(element) + ", expected a ServerMod object" + at);
    }
    const core::json::ObjectReader reader(element);
    core::ServerMod mod;
    // The pairs point into `mod`, so it may be moved into the list only after this loop.
    for (auto [key, field] : {std::pair{"modId", &mod.modId}, {"name", &mod.name}, {"version", &mod.version}}) {
      auto text = reader.string(key);
      if (!text) return std::unexpected(text.error() + at);
      *field = text->value_or("");
    }
    mods.push_back(std::move(mod));
  }
  return mods;
}

}  // namespace tw::app
