// The folder browser that stands in for the desktop's folder picker where no second window may
// open (the Steam Deck's Game Mode): where to start (the home folder, Steam's libraries,
// removable media) and one folder's subfolders at a time, each with the free space of the file
// system that holds it. Links are never followed: a link is not listed, and a folder that is
// itself a link is not listed either, so the browser cannot leave a tree or loop.
//
// Thread safety: plain functions over the platform; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {

struct FolderEntry {
  std::string name;
  std::string path;                   // as text that names it again (core::path_display_text)
  std::optional<uint64_t> freeBytes;  // nothing when the system would not say
  bool hidden = false;                // a dot-folder
};

struct FolderListing {
  std::string path;
  std::optional<std::string> parent;  // nothing at the root
  std::optional<uint64_t> freeBytes;
  // Visible folders first, then hidden ones, each by name without regard to letter case.
  std::vector<FolderEntry> folders;
};

// The subfolders of `folder`. Error: a relative path, a folder that is a link, or the system's
// text when it cannot be read.
std::expected<FolderListing, std::string> list_subfolders(const platform::Platform& platform,
                                                          const std::filesystem::path& folder);

enum class PlaceKind { Home, SteamLibrary, Removable };

struct FolderPlace {
  PlaceKind kind = PlaceKind::Home;
  std::string name;  // the folder's own name ("deck", "SD card")
  std::string path;
  std::optional<uint64_t> freeBytes;
};

// Where the browser starts: `home`, the Steam libraries that exist, and the removable media
// mounted under `media_root` (each entry there, or for a per-user folder named `user`, each
// entry inside it), without repeats. Links to folders are resolved here, since Steam's own
// root is usually reached through one; what is listed below a place is never a link.
std::vector<FolderPlace> folder_places(const platform::Platform& platform, const std::optional<std::filesystem::path>& home,
                                       const std::vector<std::filesystem::path>& steam_libraries,
                                       const std::filesystem::path& media_root, const std::string& user);

// folder_places for this machine: the home folder, the libraries of the Steam root the platform
// finds, "/run/media" (where the desktop's automounter mounts removable media) and the user
// named by $USER, else by the home folder's name.
std::vector<FolderPlace> machine_folder_places(const platform::Platform& platform);

Json to_json(const FolderListing& listing);
Json to_json(const std::vector<FolderPlace>& places);

}  // namespace tw::app
