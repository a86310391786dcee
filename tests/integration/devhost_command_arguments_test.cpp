// Every command the devhost serves, called through it with the arguments its table declares
// (the names the page's wrappers send; the page's tests hold them to the same table), each
// with a realistic value. A command may still fail (there is no game in the fixture home, the
// outbound sites point at a closed port), but never because its arguments were refused or its
// handler could not read them. The list of commands comes from the devhost itself, so a new
// command is called here as soon as it is served.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "devhost_process.hpp"

using tw::Json;
using tw::testing::DevhostProcess;

namespace {

// A port nothing listens on: outbound calls fail at once instead of reaching the internet.
constexpr char kClosedSite[] = "http://127.0.0.1:9";

// Commands that need what an earlier one made (a profile to export, its code to apply), in
// their order; the profile goes last. The rest run between, in the table's order.
const std::vector<std::string> kFirst = {"save_profile", "activate_profile", "export_preset", "import_preset",
                                         "apply_preset"};
const std::vector<std::string> kLast = {"delete_profile"};

}  // namespace

TEST(DevhostCommandArguments, EveryCommandTakesItsDocumentedArguments) {
  DevhostProcess host({"--secrets", "memory", "--battlemetrics", kClosedSite, "--workshop", kClosedSite});
  const Json table = tw::testing::devhost_command_table();
  ASSERT_FALSE(table.empty()) << "the devhost printed no command table";

  const std::string guid = "5965550F24A0C152";
  const Json profile = {{"id", "prof-args"},
                        {"name", "Arguments"},
                        {"description", ""},
                        {"mods", Json::array({{{"guid", guid}, {"name", "Where Am I"}, {"version", nullptr}}})},
                        {"extraParams", "-noBackend"},
                        {"createdAt", ""},
                        {"updatedAt", ""}};
  const Json config = {{"gamePath", nullptr},
                       {"steamExe", nullptr},
                       {"libraryDir", nullptr},
                       {"activeProfileId", nullptr},
                       {"launch", {{"noSplash", true}, {"closeOnLaunch", false}, {"extraParams", ""}}},
                       {"favorites", Json::array()},
                       {"serverProfilePins", Json::object()},
                       {"protocolRegistered", false},
                       {"crashReportsOptIn", false},
                       {"lampMode", false},
                       {"battlemetricsToken", nullptr}};
  const Json server_mods = Json::array({{{"modId", guid}, {"name", "Where Am I"}, {"version", "1.0.0"}}});
  const std::string new_dir = (host.home() / "new-library").string();

  // A value for each argument name; "command.argument" where one name means different things.
  // Optional arguments are left out, as callers written before them do.
  const std::map<std::string, Json> values = {
      {"config", config},
      {"opts", {{"search", "x"}, {"nextKey", nullptr}, {"pageSize", 100}}},
      {"fetch_server.id", "24012345"},
      {"a2s_ping.targets", Json::array({{{"host", "127.0.0.1"}, {"port", 9}}})},
      {"ping_hosts.targets", Json::array({{{"id", "24012345"}, {"ip", "127.0.0.1"}}})},
      {"servers", Json::array()},
      {"title", "Arguments"},
      {"body", "Every command"},
      {"guid", guid},
      {"enabled", true},
      {"favorite", nullptr},
      {"newDir", new_dir},
      {"paths", Json::array()},
      {"query", "where"},
      {"page", 1},
      {"profile", profile},
      {"id", "prof-args"},
      {"profileId", "prof-args"},
      {"preflight.profileId", nullptr},
      {"code", "(the exported code)"},
      {"name", "Applied"},
      {"serverMods", server_mods},
      {"lookUpSizes", false},
      {"req", {{"connect", "127.0.0.1:2001"}, {"profileId", nullptr}, {"serverMods", server_mods}}},
      {"dirName", "logs_2026-01-01_00-00-00"},
      {"installed", false},
      {"path", host.home().string()},
      {"open", false},
  };

  std::vector<Json> order;
  for (const auto& name : kFirst) {
    for (const Json& c : table) if (c["name"] == name) order.push_back(c);
  }
  for (const Json& c : table) {
    const auto name = c["name"].get<std::string>();
    if (std::ranges::find(kFirst, name) == kFirst.end() && std::ranges::find(kLast, name) == kLast.end()) order.push_back(c);
  }
  for (const auto& name : kLast) {
    for (const Json& c : table) if (c["name"] == name) order.push_back(c);
  }
  ASSERT_EQ(order.size(), table.size()) << "an ordered command is not served";

  std::set<std::string> used;
  std::string code;
  Json applied;
  for (const Json& command : order) {
    const auto name = command["name"].get<std::string>();
    SCOPED_TRACE(name);
    Json args = Json::object();
    for (const Json& arg : command["args"]) {
      if (arg["optional"] == true) continue;
      const auto arg_name = arg["name"].get<std::string>();
      auto value = values.find(name + "." + arg_name);
      if (value == values.end()) value = values.find(arg_name);
      if (value == values.end()) {
        ADD_FAILURE() << "no value for `" << arg_name << "` of `" << name << "`: add one above";
        continue;
      }
      used.insert(value->first);
      args[arg_name] = arg_name == "code" ? Json(code) : value->second;
    }
    const auto reply = args.empty() ? host.invoke(name) : host.invoke(name, args);
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.body.is_object()) << reply.body.dump();
    if (!reply.body.value("ok", false)) {
      const std::string error = reply.body.value("error", "");
      EXPECT_EQ(error.find("Invalid argument"), std::string::npos) << error;
      EXPECT_EQ(error.find("Unknown command"), std::string::npos) << error;
      EXPECT_FALSE(error.starts_with("Command `")) << "the handler threw: " << error;
      continue;
    }
    if (name == "export_preset") code = reply.body["result"].get<std::string>();
    if (name == "apply_preset") applied = reply.body["result"];
  }
  // A value no command takes any more belongs to an argument renamed or gone.
  for (const auto& [key, value] : values) EXPECT_TRUE(used.contains(key)) << "no command takes `" << key << "`";

  // The code carried the profile's launch parameters; applied without saying to keep them,
  // they are left behind.
  ASSERT_FALSE(code.empty());
  const Json profiles = host.invoke("get_profiles").body["result"];
  const auto stored = std::find_if(profiles.begin(), profiles.end(), [](const Json& p) { return p["name"] == "Applied"; });
  ASSERT_NE(stored, profiles.end()) << profiles.dump();
  EXPECT_EQ((*stored)["extraParams"], "");
  ASSERT_EQ((*stored)["mods"].size(), 1u);
  EXPECT_EQ((*stored)["mods"][0]["guid"], guid);
  EXPECT_FALSE(applied.is_null());
}
