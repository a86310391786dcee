// set_mod_user_state: the game's per-addon settings file, edited in place.
#include <nlohmann/json.hpp>

#include "app/file_bytes.hpp"
#include "app/inventory.hpp"
#include "app/path_safety.hpp"
#include "app/rename_into_place.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"
#include "tw/core/utf8.hpp"

namespace tw::commands {
namespace fs = std::filesystem;

namespace {

// The game's file is written with its keys in byte order at every level, which a map-backed
// document gives by itself.
using SortedJson = nlohmann::json;

SortedJson default_settings() {
  return {{"m_bIsEnabled", true}, {"m_bIsFavorite", false}, {"m_bIsBlocked", false}, {"m_fMyRating", nullptr}};
}

// The current document; a missing, unreadable or non-JSON file starts from the defaults. The
// game wrote it, so it is read leniently (a repeated key keeps its last value).
SortedJson read_settings(const fs::path& file) {
  const auto bytes = app::read_file_bytes(file);
  if (!bytes) return default_settings();
  SortedJson doc = SortedJson::parse(core::skip_bom(*bytes), nullptr, false);
  if (doc.is_discarded()) return default_settings();
  return doc;
}

}  // namespace

bridge::CommandResult set_mod_user_state(app::SharedState& state, const std::string& guid,
                                         std::optional<bool> enabled, std::optional<bool> favorite) {
  // The GUID becomes part of a file name.
  if (!app::is_safe_path_component(guid)) return std::unexpected("Invalid mod GUID: " + guid);
  const auto file = app::locate_addon_settings(state, guid, true);
  if (!file) return std::unexpected(kNoUserProfileMessage);

  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return std::unexpected("Cannot create workshop dir (" + ec.message() + ")");

  SortedJson doc = read_settings(*file);
  // A document that is valid JSON but not an object is the game's business: left as it is.
  if (doc.is_object()) {
    if (enabled) doc["m_bIsEnabled"] = *enabled;
    if (favorite) doc["m_bIsFavorite"] = *favorite;
    if (!doc.contains("m_bIsBlocked")) doc["m_bIsBlocked"] = false;
    if (!doc.contains("m_fMyRating")) doc["m_fMyRating"] = nullptr;
  }

  std::string text;
  try {
    text = doc.dump(2);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Serialize failed (") + e.what() + ")");
  }

  fs::path temp = *file;
  temp.replace_extension(".json.tmp");
  // The rename is the only step that changes the game's file, so it is never half written.
  if (auto replaced = app::replace_file(*state.platform, temp, *file, text); !replaced) {
    const bool wrote = replaced.error().step == app::ReplaceError::Step::replace;
    return std::unexpected((wrote ? "Replace failed (" : "Write failed (") + replaced.error().cause + ")");
  }
  return Json(nullptr);
}

}  // namespace tw::commands
