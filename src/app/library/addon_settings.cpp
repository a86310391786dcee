#include "app/library/addon_settings.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/io/file_bytes.hpp"
#include "app/io/rename_into_place.hpp"
#include "app/library/inventory.hpp"
#include "app/library/path_safety.hpp"
#include "app/shared_state.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// The game's file is written with its keys in byte order at every level, which a map-backed
// document gives by itself.
using SortedJson = nlohmann::json;

SortedJson default_settings() {
  return {{"m_bIsEnabled", true}, {"m_bIsFavorite", false}, {"m_bIsBlocked", false}, {"m_fMyRating", nullptr}};
}

// The current document; a missing, unreadable or non-JSON file starts from the defaults. Read
// with the strict, depth-bounded reader: a document of a million nested brackets would
// otherwise exhaust the stack when written back. What is JSON but cannot be edited without
// losing or mangling it (nested too deep, a repeated key) is an error naming why.
std::expected<SortedJson, std::string> read_settings(const fs::path& file) {
  const auto bytes = read_file_bytes(file);
  if (!bytes) return default_settings();
  auto doc = core::json::parse_strict(core::skip_bom(*bytes));
  if (doc) return SortedJson(*doc);
  if (doc.error().starts_with("recursion limit") || doc.error().starts_with("duplicate field")) {
    return std::unexpected(doc.error());
  }
  return default_settings();
}

}  // namespace

std::expected<void, std::string> set_addon_user_state(SharedState& state, const std::string& guid,
                                                      std::optional<bool> enabled, std::optional<bool> favorite) {
  // The GUID becomes part of a file name.
  if (!is_safe_path_component(guid)) return std::unexpected("Invalid mod GUID: " + guid);
  const auto file = locate_addon_settings(state, guid, true);
  if (!file) return std::unexpected(kNoUserProfileMessage);

  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return std::unexpected("Cannot create workshop dir (" + ec.message() + ")");

  auto read = read_settings(*file);
  if (!read) return std::unexpected(kSettingsUnchangedMessage + read.error() + ")");
  SortedJson& doc = *read;
  // A document that is valid JSON but not an object is the game's business: not rewritten.
  if (!doc.is_object()) return std::unexpected(std::string(kSettingsUnchangedMessage) + "not a JSON object)");
  if (enabled) doc["m_bIsEnabled"] = *enabled;
  if (favorite) doc["m_bIsFavorite"] = *favorite;
  if (!doc.contains("m_bIsBlocked")) doc["m_bIsBlocked"] = false;
  if (!doc.contains("m_fMyRating")) doc["m_fMyRating"] = nullptr;

  std::string text;
  try {
    text = doc.dump(2);
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Serialize failed (") + e.what() + ")");
  }

  fs::path temp = *file;
  temp.replace_extension(".json.tmp");
  // The rename is the only step that changes the game's file, so it is never half written.
  if (auto replaced = replace_file(*state.platform, temp, *file, text); !replaced) {
    const bool wrote = replaced.error().step == ReplaceError::Step::replace;
    return std::unexpected((wrote ? "Replace failed (" : "Write failed (") + replaced.error().cause + ")");
  }
  return {};
}

}  // namespace tw::app
