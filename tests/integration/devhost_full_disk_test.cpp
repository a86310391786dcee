// Every file the launcher keeps, written through the real devhost onto a real file system that
// is full: each write fails with the cause in its message, the old file stays byte for byte, and
// no temporary is left behind. The kept folders of the fixture home (configuration, the cache,
// the desktop entries of the join links, the game's user folder, Downloads) are bind mounts of
// one small tmpfs.
#include <gtest/gtest.h>

#include <map>

#include "devhost_process.hpp"
#include "tests/tmpfs_mount.hpp"

namespace fs = std::filesystem;
using tw::Json;
using namespace tw::testing;

namespace {

constexpr char kFull[] = "No space left on device";

// The game with one mod, and the kept folders of `home` on `disk`.
void home_on(const fs::path& home, tw::test::TmpfsMount& disk) {
  const fs::path steam = steam_root(home);
  put(steam / "steam.sh", "#!/bin/sh\n");
  fs::permissions(steam / "steam.sh", fs::perms::owner_all);  // launches start it
  put(steam / "steamapps" / "libraryfolders.vdf",
      "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() + "\" } \"1\" { \"path\" \"" +
          (home / "games").string() + "\" } }");
  const fs::path game = game_folder(proton_documents(home / "games"));
  put_kitchen_mod(game / "addons");
  put(game / "logs" / "logs_2025-01-31_21-05-09" / "console.log", std::string(200 * 1024, 'c'));

  const std::pair<fs::path, std::string> links[] = {
      {home / ".config", "config"},
      {home / ".cache", "cache"},
      {home / ".local" / "share" / "applications", "applications"},
      {game / "profile" / ".save" / "app1874880_user1", "user"},
      {home / "Downloads", "downloads"},
  };
  for (const auto& [at, name] : links) {
    if (const auto refused = disk.bind(name, at)) throw std::runtime_error("bind mount refused: " + *refused);
  }
}

// Undoes the bind mounts before the devhost's home is removed (declared after the devhost).
struct Unbind {
  tw::test::TmpfsMount& disk;
  ~Unbind() { disk.unbind_all(); }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every regular file on the disk (but the filler) with its bytes.
std::map<fs::path, std::string> files_on(const fs::path& disk) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(disk)) {
    if (e.is_regular_file() && e.path().filename() != "filler") out[e.path().lexically_relative(disk)] = slurp(e.path());
  }
  return out;
}

}  // namespace

TEST(DevhostFullDisk, EveryKeptFileFailsCleanlyAndKeepsItsOldContent) {
  tw::test::TmpfsMount disk(1024 * 1024);
  TW_SKIP_WITHOUT_TMPFS(disk);
  DevhostProcess host({"--secrets", "memory"}, [&](const fs::path& home) { home_on(home, disk); });
  const Unbind unbind{disk};

  // One of each kept file, written while there is room.
  Json config = ok(host.invoke("get_app_state"))["config"];
  config["launch"]["extraParams"] = "-first";
  ok(host.invoke("save_config", Json{{"config", config}}));
  const Json mods = Json::array({{{"guid", kGuid}, {"name", "Field Kitchen"}, {"version", "1.0.0"}}});
  const Json saved = ok(host.invoke("save_profile", Json{{"profile", {{"id", " "}, {"name", "Cooks"}, {"mods", mods}}}}));
  ok(host.invoke("set_mod_user_state", Json{{"guid", kGuid}, {"enabled", true}, {"favorite", nullptr}}));
  ok(host.invoke("register_protocol"));
  const Json servers = Json::array({{{"id", "7"}, {"name", "Kept"}, {"ip", "127.0.0.9"}, {"port", 2001}, {"players", 3},
                                     {"maxPlayers", 64}, {"status", "online"}}});
  ok(host.invoke("save_server_cache", Json{{"servers", servers}}));
  const Json launch = Json{{"req", {{"connect", "127.0.0.1:2001"}}}};
  const Json first = ok(host.invoke("launch_game", launch));
  ASSERT_FALSE(first.contains("journalError")) << first.dump();
  const auto before = files_on(disk.path());
  for (const char* kept : {"config/TWLauncher/config.json", "config/TWLauncher/profiles.json", "config/mimeapps.list",
                           "applications/twlauncher-handler.desktop", "cache/twlauncher/servers.json",
                           "config/TWLauncher/launch-journal.json"}) {
    ASSERT_TRUE(before.contains(kept)) << kept;
  }
  ASSERT_EQ(before.size(), 7u) << "and the game's settings file of the mod";

  ASSERT_GT(disk.fill(), 0u);
  config["launch"]["extraParams"] = "-second";
  Json renamed = saved[0];
  renamed["name"] = "Renamed";
  struct Case {
    const char* command;
    Json args;
    std::string message_start;
  } cases[] = {
      {"save_config", {{"config", config}}, "Could not write config: "},
      {"save_profile", {{"profile", renamed}}, "Cannot write profiles ("},
      {"set_mod_user_state", {{"guid", kGuid}, {"enabled", false}, {"favorite", true}}, "Write failed ("},
      {"register_protocol", Json::object(), "Registry write blocked ("},
      {"save_server_cache", {{"servers", servers}}, "Could not write the server cache ("},
  };
  for (const auto& c : cases) {
    const std::string error = error_of(host.invoke(c.command, c.args));
    EXPECT_TRUE(error.starts_with(c.message_start)) << c.command << ": " << error;
    EXPECT_NE(error.find(kFull), std::string::npos) << c.command << ": " << error;
    EXPECT_EQ(files_on(disk.path()), before) << c.command << " left a file changed or a temporary behind";
  }

  // A launch still starts the game; the journal it could not write is said, and left as it was.
  const Json second = ok(host.invoke("launch_game", launch));
  ASSERT_TRUE(second.contains("journalError")) << second.dump();
  EXPECT_NE(second["journalError"].get<std::string>().find(kFull), std::string::npos) << second.dump();
  EXPECT_EQ(files_on(disk.path()), before) << "the journal changed or left a temporary behind";

  // An export into the full Downloads folder fails and leaves no bundle, whole or partial.
  const std::string bundle_error = error_of(host.invoke("export_diag_bundle"));
  EXPECT_NE(bundle_error.find(kFull), std::string::npos) << bundle_error;
  EXPECT_TRUE(fs::is_empty(disk.path() / "downloads"));
  EXPECT_EQ(files_on(disk.path()), before);
}
