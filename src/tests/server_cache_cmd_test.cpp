// The kept server list through its commands over a fake platform whose cache folder is a
// temporary one, and the notification command's answer with and without a service.
#include "app/servers/kept_server_list.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "command_test_support.hpp"
#include "commands/register_all.hpp"
#include "fake_platform.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::commands {
namespace {

namespace fs = std::filesystem;

Json server(const std::string& id, uint32_t players) {
  core::ServerInfo s;
  s.id = id;
  s.name = "Server " + id;
  s.ip = "127.0.0.9";
  s.port = 2001;
  s.players = players;
  s.maxPlayers = 64;
  s.status = "online";
  return core::to_json(s);
}

struct CacheFixture : ::testing::Test {
  test::TempDir tmp;
  platform::FakePlatform* fake = nullptr;
  test::StateFixture fx{[this] {
    auto p = std::make_unique<platform::FakePlatform>();
    p->cache = tmp.path() / "cache" / "twlauncher";
    fake = p.get();
    return p;
  }()};
  bridge::CommandTable table;
  fs::path file() const { return tmp.path() / "cache" / "twlauncher" / app::kServerCacheFile; }

  void SetUp() override { register_all_commands(table); }
  bridge::CommandResult save(Json servers) { return fx.call(table, "save_server_cache", Json{{"servers", std::move(servers)}}); }
  bridge::CommandResult load() { return fx.call(table, "load_server_cache", Json::object()); }
};

TEST_F(CacheFixture, NothingKeptReadsAsNullThenASaveReadsBack) {
  auto none = load();
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->is_null());

  const auto before = std::chrono::system_clock::now();
  ASSERT_TRUE(save(Json::array({server("1", 3), server("2", 64)})));
  auto kept = load();
  ASSERT_TRUE(kept) << kept.error();
  ASSERT_TRUE(kept->is_object());
  EXPECT_EQ((*kept)["servers"], Json::array({server("1", 3), server("2", 64)}));
  const auto saved_at = (*kept)["savedAt"].get<int64_t>();
  EXPECT_GE(saved_at, std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());

  // A later save replaces the one copy; no temporary stays beside it.
  ASSERT_TRUE(save(Json::array({server("3", 0)})));
  EXPECT_EQ((*load())["servers"], Json::array({server("3", 0)}));
  EXPECT_EQ(std::distance(fs::directory_iterator(file().parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CacheFixture, DamagedFileIsIgnoredAndReplacedBySave) {
  ASSERT_TRUE(save(Json::array({server("1", 3)})));
  const std::string whole = test::read_file(file());
  test::write_file(file(), whole.substr(0, whole.size() - 7));
  EXPECT_TRUE(load()->is_null());
  ASSERT_TRUE(save(Json::array({server("2", 5)})));
  EXPECT_EQ((*load())["servers"], Json::array({server("2", 5)}));
}

TEST_F(CacheFixture, TheReadAheadAnswersTheFirstLoadUnlessASaveCameFirst) {
  ASSERT_TRUE(save(Json::array({server("1", 3)})));
  const std::string first = test::read_file(file());
  fx.state->kept_servers.read_ahead(fx.state->tasks);
  // The file changes behind the launcher's back: the first load answers what was read ahead,
  // the next reads the file again.
  ASSERT_TRUE(save(Json::array({server("2", 5)})));
  const std::string second = test::read_file(file());
  test::write_file(file(), first);
  fx.state->kept_servers.read_ahead(fx.state->tasks);
  test::write_file(file(), second);
  EXPECT_EQ((*load())["servers"], Json::array({server("1", 3)}));
  EXPECT_EQ((*load())["servers"], Json::array({server("2", 5)}));

  // A save after the read ahead makes it stale: the load reads the new list.
  fx.state->kept_servers.read_ahead(fx.state->tasks);
  ASSERT_TRUE(save(Json::array({server("3", 0)})));
  EXPECT_EQ((*load())["servers"], Json::array({server("3", 0)}));
}

// Two saves share one temporary file; at once, both succeed and one whole list is kept.
TEST_F(CacheFixture, SavesAtOnceBothSucceedAndLeaveOneWholeList) {
  const Json lists[] = {Json::array({server("1", 3), server("2", 4)}), Json::array({server("3", 5)})};
  for (int round = 0; round < 20; ++round) {
    std::latch start(2);
    bridge::CommandResult results[2];
    {
      std::vector<std::jthread> threads;
      for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          results[i] = save(lists[i]);
        });
      }
    }
    for (const auto& r : results) ASSERT_TRUE(r) << "round " << round << ": " << r.error();
    const auto kept = load();
    ASSERT_TRUE(kept && kept->is_object()) << "round " << round;
    EXPECT_TRUE((*kept)["servers"] == lists[0] || (*kept)["servers"] == lists[1]) << (*kept)["servers"];
  }
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
}

TEST_F(CacheFixture, MalformedRecordIsRefusedBeforeAnythingIsWritten) {
  Json bad = server("1", 3);
  bad.erase("status");
  auto refused = save(Json::array({server("0", 1), bad}));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("element 1"), std::string::npos) << refused.error();
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(CacheFixture, FailedReplaceKeepsNoTemporary) {
  fs::create_directories(file());  // a folder where the file goes: the rename must fail
  auto failed = save(Json::array({server("1", 3)}));
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("server cache"), std::string::npos) << failed.error();
  EXPECT_FALSE(fs::exists(file().string() + ".tmp"));
}

TEST_F(CacheFixture, NoCacheFolderIsAClearError) {
  fake->cache.reset();
  auto failed = save(Json::array());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "No cache folder on this system");
  EXPECT_TRUE(load()->is_null());
}

TEST_F(CacheFixture, NotificationAnswersWhetherItWasShown) {
  auto shown = fx.call(table, "notify_desktop", Json{{"title", "Slot open on A — joining"}, {"body", "127.0.0.1:2001"}});
  ASSERT_TRUE(shown) << shown.error();
  EXPECT_EQ(*shown, (Json{{"shown", true}, {"reason", nullptr}}));

  fake->notify_error = "no session bus";
  auto absent = fx.call(table, "notify_desktop", Json{{"title", "t"}, {"body", "b"}});
  ASSERT_TRUE(absent) << absent.error();  // no service is not a failure of the caller
  EXPECT_EQ(*absent, (Json{{"shown", false}, {"reason", "no session bus"}}));
  ASSERT_EQ(fake->notifications.size(), 2u);
  EXPECT_EQ(fake->notifications[0].first, "Slot open on A — joining");
}

}  // namespace
}  // namespace tw::commands
