/*
 * Lists folders for a picker and turns the results into JSON. Browsing starts from folder_places,
 * which resolves links and drops repeats, and goes on with list_subfolders, one level per call,
 * which refuses a folder that is itself a link. Paths leave here as display text beside the free
 * space of their file system. No state is kept between calls, so each answer reflects the disk at
 * that moment.
 */
#include "app/config/folder_browser.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>

#include "app/steam/steam_detect.hpp"
#include "tw/core/unicode_case.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/dir_listing.hpp"
#include "tw/platform/home_folder.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

// Removable media as the desktop's automounter mounts them.
constexpr char kMediaRoot[] = "/run/media";

std::optional<uint64_t> free_bytes(const platform::Platform& platform, const fs::path& path) {
  auto space = platform.disk_space(path);
  if (!space) return std::nullopt;
  return space->free_bytes;
}

// symlink_status looks at the link itself, where status would report its target. A path that
// cannot be examined counts as no link here, and list_subfolders then reports the failure from the
// listing.
bool is_link(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::symlink_status(path, ec);
  return !ec && fs::is_symlink(status);
}

std::string name_text(const fs::path& path) { return core::path_display_text(path.filename()); }

const char* kind_name(PlaceKind kind) {
  switch (kind) {
    case PlaceKind::Home:
      return "home";
    case PlaceKind::SteamLibrary:
      return "steamLibrary";
    case PlaceKind::Removable:
      return "removable";
  }
  return "home";
}

// Unknown free space becomes null, not 0, so a reader can tell it from a full disk.
Json optional_number(const std::optional<uint64_t>& v) { return v ? Json(*v) : Json(nullptr); }

}  // namespace

std::expected<FolderListing, std::string> list_subfolders(const platform::Platform& platform, const fs::path& folder) {
  const std::string shown = core::path_display_text(folder);
  if (folder.empty() || !folder.is_absolute()) return std::unexpected("Not a full path: " + shown);
  // A trailing separator ("/home/deck/") normalises to an empty last name: the folder is above it.
  fs::path clean = folder.lexically_normal();
  // "/home/deck/" becomes "/home/deck", while "/" has no relative path and stays whole. This has
  // to come before the link test, because on POSIX a trailing separator makes the lookup follow a
  // link instead of seeing it.
  if (!clean.has_filename() && clean.has_relative_path()) clean = clean.parent_path();
  if (is_link(clean)) return std::unexpected(shown + " is a link; links are not followed");
  auto entries = platform::list_dir(clean, platform::FileSizes::not_needed);
  if (!entries) return std::unexpected("Cannot list " + shown + " (" + entries.error() + ")");

  FolderListing out;
  out.path = core::path_display_text(clean);
  // At the root parent_path() would return the root again, so the parent is left unset there and
  // going up ends.
  if (clean.has_relative_path()) out.parent = core::path_display_text(clean.parent_path());
  out.freeBytes = free_bytes(platform, clean);
  for (const auto& entry : *entries) {
    if (entry.kind != platform::EntryKind::directory) continue;
    FolderEntry folder_entry{.name = name_text(entry.path),
                             .path = core::path_display_text(entry.path),
                             .freeBytes = free_bytes(platform, entry.path)};
    folder_entry.hidden = folder_entry.name.starts_with('.');
    out.folders.push_back(std::move(folder_entry));
  }
  std::ranges::sort(out.folders, [](const FolderEntry& a, const FolderEntry& b) {
    // Three keys in turn: hidden state, lowercased name, exact name. "alpha" comes before "Beta",
    // and ".cache" after both. The last key gives "Deck" and "deck", which are equal in lower
    // case, a fixed order.
    if (a.hidden != b.hidden) return !a.hidden;
    const std::string la = core::unicode_lower(a.name), lb = core::unicode_lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return out;
}

std::vector<FolderPlace> folder_places(const platform::Platform& platform, const std::optional<fs::path>& home,
                                       const std::vector<fs::path>& steam_libraries, const fs::path& media_root,
                                       const std::string& user) {
  std::vector<FolderPlace> out;
  std::set<fs::path> seen;
  // Adds a place under its resolved path, or silently skips it when it does not exist, is no
  // folder or was added before. The first call for a folder decides its kind, so the order of the
  // calls below matters: a medium that is also given as a Steam library stays a SteamLibrary.
  const auto add = [&](PlaceKind kind, const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::canonical(path, ec);
    if (ec || !fs::is_directory(real, ec) || !seen.insert(real).second) return;
    out.push_back({.kind = kind,
                   .name = name_text(real),
                   .path = core::path_display_text(real),
                   .freeBytes = free_bytes(platform, real)});
  };
  if (home) add(PlaceKind::Home, *home);
  for (const auto& library : steam_libraries) add(PlaceKind::SteamLibrary, library);

  std::vector<fs::path> media;
  // A media root that cannot be listed, for instance because it does not exist, just yields no
  // removable places.
  if (auto entries = platform::list_dir(media_root, platform::FileSizes::not_needed)) {
    for (const auto& entry : *entries) {
      if (entry.kind != platform::EntryKind::directory) continue;
      // With user "deck", /run/media/deck is opened and the folders inside it are the media, while
      // /run/media/card is itself one. An empty user matches nothing, so each folder counts as a
      // medium.
      if (!user.empty() && entry.path.filename() == core::path_from_utf8(user)) {
        // Newer systems mount each medium in a folder of the user's own.
        if (auto inner = platform::list_dir(entry.path, platform::FileSizes::not_needed)) {
          for (const auto& e : *inner) {
            if (e.kind == platform::EntryKind::directory) media.push_back(e.path);
          }
        }
      } else {
        media.push_back(entry.path);
      }
    }
  }
  // Sorted by path so that the result does not depend on the order of the listing.
  std::ranges::sort(media);
  for (const auto& medium : media) add(PlaceKind::Removable, medium);
  return out;
}

Json to_json(const FolderListing& listing) {
  Json folders = Json::array();
  for (const auto& f : listing.folders) {
    folders.push_back({{"name", f.name}, {"path", f.path}, {"freeBytes", optional_number(f.freeBytes)}, {"hidden", f.hidden}});
  }
  return {{"path", listing.path},
          {"parent", listing.parent ? Json(*listing.parent) : Json(nullptr)},
          {"freeBytes", optional_number(listing.freeBytes)},
          {"folders", std::move(folders)}};
}

Json to_json(const std::vector<FolderPlace>& places) {
  Json out = Json::array();
  for (const auto& p : places) {
    out.push_back({{"kind", kind_name(p.kind)}, {"name", p.name}, {"path", p.path}, {"freeBytes", optional_number(p.freeBytes)}});
  }
  return out;
}

std::vector<FolderPlace> machine_folder_places(const platform::Platform& platform) {
  std::vector<fs::path> libraries;
  if (const auto root = platform.steam_root()) libraries = steam_library_folders(*root);
  const auto home = tw::platform::home_folder();
  const char* user = std::getenv("USER");
  std::string user_name = user ? user : "";
  // Without $USER the last part of the home path serves, "deck" for /home/deck. If that is missing
  // too, the name stays empty and folder_places looks for no per-user folder.
  if (user_name.empty() && home) user_name = core::path_display_text(home->filename());
  return folder_places(platform, home, libraries, kMediaRoot, user_name);
}

}  // namespace tw::app
