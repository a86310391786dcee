// The mod library end to end: the real devhost in a fixture home where Steam keeps the game's
// Documents inside a Proton prefix of a second library; inventory, verification, the game's
// flags, the workshop through a loopback site, and a library move with its events on the
// event stream.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "devhost_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using namespace tw::testing;
using namespace std::chrono_literals;

namespace {

// Gives the digest as lower-case hex, the form the fixture's manifest carries. EVP_Digest sets
// length to the 64 bytes of a SHA-512, so the result has 128 characters.
std::string sha512_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha512(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The high half of the byte goes first: 0x3f becomes "3" and then "f".
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

// Passed to DevhostProcess as its prepare step, which runs before the process is spawned, so the
// devhost finds all of this in place when it starts.
void install_game_with_one_mod(const fs::path& home) {
  const fs::path steam = steam_root(home);
  put(steam / "steam.sh", "#!/bin/sh\n");
  // Entry "1" is the link to the game: its Documents lie under home/games, and nothing else in the
  // fixture points there.
  put(steam / "steamapps" / "libraryfolders.vdf",
      "\"libraryfolders\" { \"0\" { \"path\" \"" + steam.string() + "\" } \"1\" { \"path\" \"" +
          (home / "games").string() + "\" } }");
  // The game's Documents as Proton keeps them in the second Steam library.
  const fs::path game = game_folder(proton_documents(home / "games"));
  const fs::path mod = put_kitchen_mod(game / "addons");
  put(mod / "data.pak", "soup");
  // The size is written by hand and must stay the length of "soup", 4 bytes; the hash is computed
  // from the same text. Change the text of data.pak and both arguments here have to follow.
  put(mod / "data.pak_manifest.json", R"({"size":4,"sha512":")" + sha512_hex("soup") + "\"}");
  fs::create_directories(game / "profile" / ".save" / "app1874880_user1");
}

// The data of every "migrate-progress" message in a stream, in order.
std::vector<Json> migrate_progress(const std::string& stream_text) {
  std::vector<Json> out;
  constexpr std::string_view kLead = "event: migrate-progress\ndata: ";
  for (size_t at = stream_text.find(kLead); at != std::string::npos; at = stream_text.find(kLead, at + 1)) {
    const size_t start = at + kLead.size();
    // The data runs to the end of its line. If no newline has arrived yet, the count is still huge
    // and substr takes the rest of the text, so callers wait for the last message before parsing.
    out.push_back(Json::parse(stream_text.substr(start, stream_text.find('\n', start) - start)));
  }
  return out;
}

}  // namespace

// The steps build on each other: the scan, verification and flag checks see the mod in the game's
// folder, and the move then changes where it is found, so they have to come first.
TEST(DevhostMods, InventoryVerifyFlagsAndLibraryMove) {
  DevhostProcess host({"--secrets", "memory"}, install_game_with_one_mod);
  const fs::path game_addons = game_folder(proton_documents(host.home() / "games")) / "addons";

  auto scan = host.invoke("scan_local_mods");
  ASSERT_TRUE(scan.body["ok"].get<bool>()) << scan.body.dump();
  ASSERT_EQ(scan.body["result"].size(), 1u) << scan.body.dump();
  EXPECT_EQ(scan.body["result"][0]["name"], "Field Kitchen");
  EXPECT_EQ(scan.body["result"][0]["source"], "game");
  EXPECT_EQ(scan.body["result"][0]["dirPath"], (game_addons / (std::string("Kitchen_") + kGuid)).string());

  // The guid is spelled out in lower case here, while the flags call below passes kGuid. The count
  // in the answer is 1 because the fixture writes a manifest for data.pak alone.
  auto verify = host.invoke("verify_mod", Json{{"guid", "5ab1c2d3e4f50617"}});
  ASSERT_TRUE(verify.body["ok"].get<bool>()) << verify.body.dump();
  EXPECT_EQ(verify.body["result"]["detail"], "1 file(s) verified clean.");

  auto flags = host.invoke("set_mod_user_state", Json{{"guid", kGuid}, {"favorite", true}});
  ASSERT_TRUE(flags.body["ok"].get<bool>()) << flags.body.dump();
  // A fresh scan shows that the flag was kept and is merged into the inventory, not merely
  // accepted.
  EXPECT_EQ(host.invoke("scan_local_mods").body["result"][0]["favorite"], true);

  EventStream events(host, host.token());
  // The stream is open once the devhost greets it; a move before that would be missed.
  ASSERT_TRUE(events.wait_for(": connected"));
  const fs::path library = host.home() / "Library";
  auto moved = host.invoke("migrate_library", Json{{"newDir", library.string()}});
  ASSERT_TRUE(moved.body["ok"].get<bool>()) << moved.body.dump();
  // The reply to the move and its events travel on separate connections, so having the reply does
  // not mean the last event has been read.
  ASSERT_TRUE(events.wait_for("\"stage\":\"done\""));
  const auto progress = migrate_progress(events.text());
  // The count follows the fixture: one more file in the mod's folder would raise it, along with
  // current and total in the last message.
  ASSERT_EQ(progress.size(), 5u);  // scanning, three files, done
  EXPECT_EQ(progress.front()["stage"], "scanning");
  EXPECT_EQ(progress.back(), Json::parse(R"({"stage":"done","current":3,"total":3,"currentFile":null,"error":null})"));

  EXPECT_EQ(host.invoke("get_app_state").body["result"]["config"]["libraryDir"], library.string());
  const auto after = host.invoke("scan_local_mods").body["result"];
  // Still one entry: the mod is listed from its new place and not a second time from the game's
  // folder.
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["source"], "library");

  // A library inside the game's own addons folder is refused, and the refusal comes back as a
  // reply with ok false.
  auto refused = host.invoke("migrate_library", Json{{"newDir", (game_addons / "inside").string()}});
  EXPECT_FALSE(refused.body["ok"].get<bool>());
}

TEST(DevhostMods, WorkshopThroughTheConfiguredSite) {
  httplib::Server site;
  site.Get("/workshop", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"(<script>{"buildId":"b7"}</script>)", "text/html");
  });
  site.Get("/_next/data/b7/workshop.json", [](const httplib::Request& req, httplib::Response& res) {
    // The search text is echoed as the asset's name, so the name checked below shows that the
    // query arrived intact, space included.
    const Json rows = Json::array({{{"id", "A1"}, {"name", req.get_param_value("search")}}});
    res.set_content(Json{{"pageProps", {{"assets", {{"count", 1}, {"rows", rows}}}}}}.dump(), "application/json");
  });
  // Binding before the thread starts makes the port known in time for the devhost's --workshop
  // flag.
  const int port = site.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { site.listen_after_bind(); });

  {
    // The inner block ends the devhost while the site is still serving.
    DevhostProcess host({"--secrets", "memory", "--workshop", "http://127.0.0.1:" + std::to_string(port)});
    auto page = host.invoke("workshop_search", Json{{"query", "field kitchen"}, {"page", 0}});
    ASSERT_TRUE(page.body["ok"].get<bool>()) << page.body.dump();
    EXPECT_EQ(page.body["result"]["assets"][0]["name"], "field kitchen");
    EXPECT_EQ(page.body["result"]["total"], 1);
    auto bad_page = host.invoke("workshop_search", Json{{"query", ""}, {"page", -1}});
    EXPECT_FALSE(bad_page.body["ok"].get<bool>());
    EXPECT_EQ(host.invoke("workshop_get", Json{{"guid", "//"}}).body["error"], "Invalid workshop id.");
  }
  // stop() makes listen_after_bind return; without it the join would wait forever.
  site.stop();
  serving.join();
}
