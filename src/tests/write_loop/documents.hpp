// The two complete documents that the write-loop program writes in turn, one pair per file, so
// that after a kill the crash-safety test can tell "the old one or the new one" from anything
// else. Shared by the program and the test; documents are numbered 0 and 1.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/config/config_store.hpp"
#include "app/profiles/profiles_store.hpp"
#include "tw/core/launch_journal.hpp"

namespace tw::test::write_loop {

// The addon whose settings file and cache snapshots are written.
inline constexpr char kGuid[] = "5AB1C2D3E4F50617";

inline app::AppConfig config_document(int which) {
  app::AppConfig c;
  if (which == 0) {
    c.gamePath = "/games/reforger";
    c.libraryDir = "/data/library";
    c.launch.extraParams = "-maxFPS 60";
    c.favorites = {"1001", "1002"};
    c.serverProfilePins = {{"1001", "prof-a"}};
  } else {
    c.gamePath = "/other/place/with/a/much/longer/name/reforger";
    c.steamExe = "/home/player/.steam/steam/steam.sh";
    c.activeProfileId = "prof-b";
    c.launch.noSplash = false;
    c.protocolRegistered = true;
    for (int i = 0; i < 200; ++i) c.favorites.push_back("server-" + std::to_string(i));
    for (int i = 0; i < 50; ++i) c.serverProfilePins["server-" + std::to_string(i)] = "prof-b";
  }
  return c;
}

inline std::vector<app::Profile> profiles_document(int which) {
  std::vector<app::Profile> list;
  const int count = which == 0 ? 2 : 40;
  for (int i = 0; i < count; ++i) {
    app::Profile p;
    p.id = "prof-" + std::to_string(which) + "-" + std::to_string(i);
    p.name = which == 0 ? "Weekend ops" : "Campaign night " + std::to_string(i);
    p.createdAt = "2026-06-03T21:04:00+00:00";
    p.updatedAt = p.createdAt;
    for (int m = 0; m < (which == 0 ? 3 : 25); ++m) {
      p.mods.push_back({std::to_string(1000000000000000 + m), "Mod " + std::to_string(m),
                        m % 2 ? std::optional<std::string>("1.0." + std::to_string(m)) : std::nullopt});
    }
    list.push_back(std::move(p));
  }
  return list;
}

// A short journal, and a full one (200 launches) with a revert that can be undone.
inline core::LaunchJournal journal_document(int which) {
  core::LaunchJournal j;
  const int count = which == 0 ? 3 : 200;
  for (int i = 0; i < count; ++i) {
    core::JournalEntry e{"2026-06-03T21:04:00+00:00", "2026-06-03T23:04:00", "prof-" + std::to_string(which),
                         i % 3 ? std::optional<std::string>("203.0.113.5:2001") : std::nullopt, {}};
    for (int m = 0; m < (which == 0 ? 2 : 12); ++m) {
      e.mods.push_back({std::to_string(1000000000000000 + m), "Mod " + std::to_string(m), "1.0." + std::to_string(i)});
    }
    j.entries.push_back(std::move(e));
  }
  if (which == 1) j.undo = core::RevertUndo{"prof-1", "2026-06-03T21:04:00+00:00", {{"AB", "Mod", std::nullopt}}};
  return j;
}

// The flags set_mod_user_state writes for each document: {enabled, favorite}.
inline std::pair<bool, bool> settings_flags(int which) { return which == 0 ? std::pair{true, false} : std::pair{false, true}; }

// The installed addon that cache snapshots are made of: relative path -> content.
inline std::vector<std::pair<std::string, std::string>> addon_files() {
  std::vector<std::pair<std::string, std::string>> files = {
      {"meta", R"({"meta":{"id":"5AB1C2D3E4F50617","name":"Field Kitchen","versions":[{"version":"1.0.0"}]}})"},
      {"addon.gproj", "GameProject {\n ID \"FieldKitchen\"\n}\n"},
  };
  for (int i = 0; i < 12; ++i) {
    files.emplace_back("data/part" + std::to_string(i) + ".pak", std::string(100 + i, static_cast<char>('a' + i)));
  }
  files.emplace_back("data/deeper/textures/one.edds", "texture");
  return files;
}

}  // namespace tw::test::write_loop
