// Every command the page may call, called through the real devhost with the arguments callers
// were written against: those names and JSON types, nothing more. A command may still fail
// (there is no game in the fixture home, the outbound sites point at a closed port), but never
// because its arguments were refused.
#include <gtest/gtest.h>

#include "devhost_process.hpp"

using tw::Json;
using tw::testing::DevhostProcess;

namespace {

// A port nothing listens on: outbound calls fail at once instead of reaching the internet.
constexpr char kClosedSite[] = "http://127.0.0.1:9";

struct Call {
  const char* command;
  Json args;  // null: called without a body
};

}  // namespace

TEST(DevhostCommandArguments, EveryCommandTakesItsDocumentedArguments) {
  DevhostProcess host({"--secrets", "memory", "--battlemetrics", kClosedSite, "--workshop", kClosedSite});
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

  // In an order where each call finds what it needs (a profile to export, its code to apply).
  const std::vector<Call> calls = {
      {"get_app_state", nullptr},
      {"save_config", {{"config", config}}},
      {"detect_steam", nullptr},
      {"fetch_servers", {{"opts", {{"search", "x"}, {"nextKey", nullptr}, {"pageSize", 100}}}}},
      {"fetch_server", {{"id", "24012345"}}},
      {"a2s_ping", {{"targets", Json::array({{{"host", "127.0.0.1"}, {"port", 9}}})}}},
      {"ping_hosts", {{"targets", Json::array({{{"id", "24012345"}, {"ip", "127.0.0.1"}}})}}},
      {"scan_local_mods", nullptr},
      {"verify_mod", {{"guid", guid}}},
      {"repair_mod", {{"guid", guid}}},
      {"set_mod_user_state", {{"guid", guid}, {"enabled", true}, {"favorite", nullptr}}},
      {"migrate_library", {{"newDir", (host.home() / "new-library").string()}}},
      {"workshop_search", {{"query", "where"}, {"page", 1}}},
      {"workshop_get", {{"guid", guid}}},
      {"get_profiles", nullptr},
      {"save_profile", {{"profile", profile}}},
      {"activate_profile", {{"id", "prof-args"}}},
      {"export_preset", {{"profileId", "prof-args"}}},
      {"import_preset", {{"code", "(the exported code)"}}},
      {"apply_preset", {{"code", "(the exported code)"}, {"name", "Applied"}}},
      {"preflight", {{"serverMods", server_mods}, {"profileId", nullptr}}},
      {"launch_game", {{"req", {{"connect", "127.0.0.1:2001"}, {"profileId", nullptr}, {"serverMods", server_mods}}}}},
      {"game_status", nullptr},
      {"register_protocol", nullptr},
      {"unregister_protocol", nullptr},
      {"get_log_sessions", nullptr},
      {"get_crash_summary", {{"dirName", "logs_2026-01-01_00-00-00"}}},
      {"export_diag_bundle", nullptr},
      {"delete_profile", {{"id", "prof-args"}}},
  };

  std::string code;
  Json applied;
  for (Call call : calls) {
    SCOPED_TRACE(call.command);
    if (call.args.is_object() && call.args.contains("code")) call.args["code"] = code;
    const auto reply = call.args.is_null() ? host.invoke(call.command) : host.invoke(call.command, call.args);
    ASSERT_EQ(reply.status, 200);
    ASSERT_TRUE(reply.body.is_object()) << reply.body.dump();
    if (!reply.body.value("ok", false)) {
      const std::string error = reply.body.value("error", "");
      EXPECT_EQ(error.find("Invalid argument"), std::string::npos) << error;
      EXPECT_EQ(error.find("Unknown command"), std::string::npos) << error;
      continue;
    }
    if (std::string_view(call.command) == "export_preset") code = reply.body["result"].get<std::string>();
    if (std::string_view(call.command) == "apply_preset") applied = reply.body["result"];
  }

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
