#include "app/steam/steam_detect.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "app/library/layout.hpp"
#include "tw/core/vdf.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/file_part.hpp"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

constexpr char kManifestName[] = "appmanifest_1874880.acf";
constexpr char kGameExe[] = "ArmaReforgerSteam.exe";

bool has_metadata(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Steam's own small files. Read without following a link, without waiting on a FIFO (a FIFO
// here once stopped start-up) and only up to a size no real one reaches: anything else counts
// as unreadable, like a missing file.
std::optional<core::VdfBlock> read_vdf(const fs::path& p) {
  const auto part = platform::read_file_part(p, kMaxSteamFileBytes + 1, platform::FileEnd::head);
  if (!part || part->bytes.size() > kMaxSteamFileBytes) return std::nullopt;
  return core::parse_vdf(part->bytes);
}

bool all_digits(const std::string& key) {
  return std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The library folders block: "libraryfolders", else the older "LibraryFolders".
const core::VdfBlock* library_block(const core::VdfBlock& top) {
  if (const auto* v = core::vdf_lookup(top, "libraryfolders"); v && v->is_block()) return v->as_block();
  if (const auto* v = core::vdf_lookup(top, "LibraryFolders"); v && v->is_block()) return v->as_block();
  return nullptr;
}

// PersonaName of the account marked most recent, else of the first account with a name.
std::optional<std::string> persona_name(const fs::path& root) {
  const auto top = read_vdf(root / "config" / "loginusers.vdf");
  if (!top) return std::nullopt;
  const auto* users = core::vdf_lookup(*top, "users");
  if (!users || !users->is_block()) return std::nullopt;
  std::optional<std::string> fallback;
  for (const auto& [id, account] : *users->as_block()) {
    const auto* block = account.as_block();
    if (!block) continue;
    std::optional<std::string> candidate;
    if (const auto* n = core::vdf_lookup(*block, "PersonaName"); n && n->is_string()) candidate = *n->as_string();
    if (candidate && !fallback) fallback = candidate;
    const auto* recent = core::vdf_lookup(*block, "MostRecent");
    if (!recent) recent = core::vdf_lookup(*block, "mostrecent");
    if (recent && recent->is_string() && *recent->as_string() == "1") return candidate;
  }
  return fallback;
}

}  // namespace

std::vector<fs::path> steam_library_folders(const fs::path& steam_root) {
  std::vector<fs::path> libraries{steam_root};
  const auto top = read_vdf(steam_root / "steamapps" / "libraryfolders.vdf");
  if (!top) return libraries;
  const core::VdfBlock* block = library_block(*top);
  if (!block) return libraries;
  for (const auto& [key, value] : *block) {
    if (!all_digits(key)) continue;
    std::optional<fs::path> path;
    if (const auto* s = value.as_string()) {
      path = core::path_from_utf8(*s);  // old layout: the value is the path
    } else if (const auto* b = value.as_block()) {
      if (const auto* p = core::vdf_lookup(*b, "path"); p && p->is_string()) path = core::path_from_utf8(*p->as_string());
    }
    if (!path) continue;
    if (std::find(libraries.begin(), libraries.end(), *path) == libraries.end()) libraries.push_back(*path);
  }
  return libraries;
}

std::optional<SteamInfo> detect_steam_info(const platform::Platform& platform) {
  const auto root = platform.steam_root();
  if (!root) return std::nullopt;
  const fs::path client = *root / platform.steam_client_name();
  if (!has_metadata(client)) return std::nullopt;

  SteamInfo info;
  info.steamExe = platform.display_path(client);
  const auto libraries = steam_library_folders(*root);

  // Only the first library holding the manifest counts, whatever it holds.
  for (const auto& library : libraries) {
    const fs::path manifest = library / "steamapps" / kManifestName;
    if (!has_metadata(manifest)) continue;
    const fs::path game = library / "steamapps" / "common" / "Arma Reforger";
    if (has_metadata(game / kGameExe)) info.gamePath = platform.display_path(game);
    if (const auto acf = read_vdf(manifest)) {
      if (const auto* build = core::vdf_lookup_path(*acf, {"AppState", "buildid"}); build && build->is_string()) {
        info.gameBuild = *build->as_string();
      }
    }
    break;
  }

  info.personaName = persona_name(*root);
  if (const auto docs = platform.documents_dir(libraries)) {
    info.defaultAddonsDir = platform.display_path(layout::game_addons_in(layout::game_folder(*docs)));
  }
  return info;
}

std::optional<fs::path> game_documents_dir(const platform::Platform& platform) {
  std::vector<fs::path> libraries;
  if (const auto root = platform.steam_root()) libraries = steam_library_folders(*root);
  return platform.documents_dir(libraries);
}

}  // namespace tw::app
