// The page's copy of the command table (ui/src/lib/bridge/native-commands.json, which the page's
// own tests hold commands.ts and the development stand-in to) must be the table the program
// serves, entry for entry. When a command is added, changed or removed natively, remake it:
//   build/src/twlauncher-devhost --list-commands > ui/src/lib/bridge/native-commands.json
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "commands/register_all.hpp"

using tw::Json;

namespace {

std::map<std::string, Json> by_name(const Json& list) {
  std::map<std::string, Json> out;
  for (const Json& command : list) out[command.at("name").get<std::string>()] = command;
  return out;
}

}  // namespace

TEST(CommandList, ThePageCopyIsTheNativeTable) {
  const auto path = std::filesystem::path(TW_TESTDATA) / ".." / ".." / "ui" / "src" / "lib" / "bridge" /
                    "native-commands.json";
  std::ifstream in(path);
  SCOPED_TRACE("remake it: build/src/twlauncher-devhost --list-commands > ui/src/lib/bridge/native-commands.json");
  ASSERT_TRUE(in) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  const Json copy = Json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(copy.is_array()) << path << " is not a JSON array";

  tw::bridge::CommandTable table;
  tw::commands::register_all_commands(table);
  const auto native = by_name(table.describe());
  const auto page = by_name(copy);

  for (const auto& [name, entry] : native) {
    const auto it = page.find(name);
    if (it == page.end()) {
      ADD_FAILURE() << "`" << name << "` is served but missing from " << path.filename();
    } else {
      EXPECT_EQ(it->second, entry) << "`" << name << "` differs from the page's copy";
    }
  }
  for (const auto& [name, entry] : page) {
    EXPECT_TRUE(native.contains(name)) << "`" << name << "` is in " << path.filename() << " but not served";
  }
  EXPECT_EQ(copy.size(), page.size()) << "a name appears twice in " << path.filename();
}
