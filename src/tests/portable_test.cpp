#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "commands/register_all.hpp"
#include "fake_platform.hpp"

namespace tw::commands {
namespace {

// The Settings screen reads these answers as they come: the exact bytes matter.
TEST(Portable, StatusAndMenuEntryAnswerTheSameShape) {
  auto platform = std::make_unique<platform::FakePlatform>();
  platform::FakePlatform* fake = platform.get();
  test::StateFixture fx(std::move(platform));
  bridge::CommandTable table;
  register_portable(table);

  // An installed copy: no bundle, no entry, and nothing to put into the menu.
  EXPECT_EQ(fx.call(table, "portable_status", Json::object())->dump(), R"({"bundle":null,"menuEntry":false})");
  EXPECT_EQ(fx.call(table, "set_portable_menu_entry", {{"installed", true}}).error(),
            "Not running from the portable bundle.");
  EXPECT_FALSE(fake->menu_entry_for);

  fake->bundle = "/opt/tw bundle";
  EXPECT_EQ(fx.call(table, "portable_status", Json::object())->dump(),
            R"({"bundle":"/opt/tw bundle","menuEntry":false})");
  const auto added = fx.call(table, "set_portable_menu_entry", {{"installed", true}});
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(added->dump(), R"({"bundle":"/opt/tw bundle","menuEntry":true})");
  EXPECT_EQ(fake->menu_entry_for, fake->bundle);
  const auto removed = fx.call(table, "set_portable_menu_entry", {{"installed", false}});
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_EQ(removed->dump(), R"({"bundle":"/opt/tw bundle","menuEntry":false})");
}

}  // namespace
}  // namespace tw::commands
