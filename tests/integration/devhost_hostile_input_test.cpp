// Hostile input to every command, through the real devhost over HTTP: wrong JSON types,
// missing and extra arguments, huge numbers, control characters, path parts, NUL, very long
// strings and bodies that are not JSON at all. Every command the devhost lists, each with a
// harmless well-formed call; the hostile shapes are derived from it. Every answer must be a named
// refusal or a sound result, within a time bound, with the devhost still serving; the fixture
// home must be unchanged after every refusal and after any call of a command that has no
// business writing.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fstream>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "devhost_process.hpp"

namespace fs = std::filesystem;
using tw::Json;
using tw::testing::DevhostProcess;
using tw::testing::put;

namespace {

constexpr char kGuid[] = "5AB1C2D3E4F50617";

std::string digest(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string bytes = s.str();
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(md), length);
}

// Every entry under the home: its kind, and the content's digest for files, the target for
// links.
std::map<std::string, std::string> snapshot(const fs::path& home) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = fs::relative(it->path(), home).string();
    if (it->is_symlink()) {
      out[rel] = "link " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      out[rel] = "file " + digest(it->path());
    } else if (it->is_directory()) {
      out[rel] = "dir";
    } else {
      out[rel] = "other";
    }
  }
  return out;
}

std::string differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [k, v] : a) {
    if (!b.contains(k)) out += " removed " + k;
    else if (b.at(k) != v) out += " changed " + k;
  }
  for (const auto& [k, v] : b) {
    if (!a.contains(k)) out += " added " + k;
  }
  return out;
}

// The game with one mod in the Documents folder of the home, a Steam client that does nothing
// (it runs detached, so it must not write into the home at its own pace), one log session, a library folder, a profile and a configuration.
void install_fixture(const fs::path& home) {
  const fs::path steam = home / ".local" / "share" / "Steam";
  put(steam / "steam.sh", "#!/bin/sh\nexit 0\n");
  fs::permissions(steam / "steam.sh", fs::perms::owner_all);
  put(steam / "steamapps" / "appmanifest_1874880.acf", "\"AppState\" { \"buildid\" \"4242\" }");
  put(steam / "steamapps" / "common" / "Arma Reforger" / "ArmaReforgerSteam.exe", "MZ");
  const fs::path game = home / "Documents" / "My Games" / "ArmaReforger";
  const fs::path mod = game / "addons" / (std::string("Kitchen_") + kGuid);
  put(mod / "meta", std::string(R"({"meta":{"id":")") + kGuid + R"(","name":"Field Kitchen","versions":[{"version":"1.0.0"}]}})");
  put(mod / "data.pak", "soup");
  fs::create_directories(game / "profile" / ".save" / "app1874880_user1" / "workshop");
  put(game / "logs" / "logs_2026-06-03_21-04-00" / "console.log", "21:04:00.000 ENGINE : started\n");
  fs::create_directories(home / "Library" / "addons");
  fs::create_directories(home / "Desktop");
  // A ping tool that answers at once, so no hostile host ever reaches the real one.
  put(home / "bin" / "ping", "#!/bin/sh\necho '64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.1 ms'\n");
  fs::permissions(home / "bin" / "ping", fs::perms::owner_all);
  const Json config = {{"gamePath", (steam / "steamapps" / "common" / "Arma Reforger").string()},
                       {"steamExe", (steam / "steam.sh").string()},
                       {"libraryDir", (home / "Library").string()}};
  put(home / ".config" / "TWLauncher" / "config.json", config.dump(2));
  const Json profiles = Json::array({{{"id", "prof-1"},
                                      {"name", "Weekend"},
                                      {"mods", {{{"guid", kGuid}, {"name", "Field Kitchen"}, {"version", nullptr}}}}}});
  put(home / ".config" / "TWLauncher" / "profiles.json", profiles.dump(2));
}

// The directory and the workshop site, both on loopback: an empty page of servers for every
// directory request, 404 for everything else, so no call waits on the network.
class FakeRemote {
 public:
  FakeRemote() {
    server_.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
      if (req.path.starts_with("/servers")) {
        res.set_content(R"({"data":[],"links":{},"meta":{"total":0}})", "application/json");
      } else {
        res.status = 404;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~FakeRemote() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

struct CommandCase {
  std::string name;
  Json valid;  // a well-formed, harmless call
  bool writes;  // whether the command may change files in the home
};

// Commands with no business writing in the home; any other may (a new one is counted as one
// that may until it is named here).
const std::set<std::string> kReadOnly = {
    "get_app_state", "fetch_servers", "fetch_server", "a2s_ping", "ping_hosts", "scan_local_mods",
    "list_quarantined", "suggest_library_dir", "workshop_search", "workshop_get", "get_profiles",
    "export_preset", "import_preset", "preflight", "game_status", "get_log_sessions", "get_crash_summary",
    "cancel_verify", "get_last_good", "get_last_launch"};

// Every command the devhost serves (its own list), each with a harmless call built from the
// arguments it declares: a value per argument name, "command.argument" where one name means
// different things. A served command without a value for one of its arguments is a failure.
std::vector<CommandCase> command_table(const Json& served, const fs::path& home) {
  const std::string library = (home / "Library").string();
  const Json server_mod = {{"modId", kGuid}, {"name", "Field Kitchen"}, {"version", "1.0.0"}};
  const Json profile = {{"id", "prof-2"}, {"name", "Night"}, {"description", ""},
                        {"mods", {{{"guid", kGuid}, {"name", "Field Kitchen"}, {"version", nullptr}}}},
                        {"extraParams", ""}, {"createdAt", ""}, {"updatedAt", ""}};
  const Json config = {{"gamePath", nullptr}, {"steamExe", nullptr}, {"libraryDir", library},
                       {"activeProfileId", nullptr},
                       {"launch", {{"noSplash", true}, {"closeOnLaunch", false}, {"extraParams", ""}}},
                       {"favorites", {"1"}}, {"serverProfilePins", {{"1", "prof-1"}}},
                       {"protocolRegistered", false}, {"crashReportsOptIn", false}, {"lampMode", false},
                       {"battlemetricsToken", nullptr}};
  const std::string session = "logs_2026-06-03_21-04-00";
  const std::map<std::string, Json> values = {
      {"config", config},
      {"opts", {{"search", "kitchen"}, {"nextKey", nullptr}, {"pageSize", 10}}},
      {"fetch_server.id", "1234"},
      {"a2s_ping.targets", {{{"host", "127.0.0.1"}, {"port", 9}}}},
      {"ping_hosts.targets", {{{"id", "a"}, {"ip", "127.0.0.1"}}}},
      {"servers", Json::array()},
      {"title", "Field Kitchen"},
      {"body", "Ready"},
      {"guid", kGuid},
      // A repair moves the folder it names away: one that is not installed.
      {"repair_mod.guid", "0000000000000001"},
      {"enabled", true},
      {"favorite", nullptr},
      {"paths", Json::array({(home / "Library" / "addons" / "x.corrupt-1").string()})},
      {"newDir", (home / "Moved").string()},
      {"start_empty_library.newDir", (home / "Empty").string()},
      {"query", "kitchen"},
      {"page", 1},
      {"profile", profile},
      {"id", "prof-1"},
      {"delete_profile.id", "prof-2"},
      {"profileId", "prof-1"},
      {"code", "TWL1-not-a-code"},
      {"name", "From a friend"},
      {"keepParams", false},
      {"serverMods", {server_mod}},
      {"lookUpSizes", false},
      {"req", {{"connect", "203.0.113.5:2001"}, {"profileId", "prof-1"}, {"serverMods", {server_mod}}}},
      {"dirName", session},
      {"installed", false},
      {"path", home.string()},
      {"open", false},
      {"x", 0},
      {"y", 0},
      {"width", 0},
      {"height", 0},
  };
  std::vector<CommandCase> out;
  for (const Json& command : served) {
    const auto name = command["name"].get<std::string>();
    Json valid = Json::object();
    for (const Json& arg : command["args"]) {
      const auto arg_name = arg["name"].get<std::string>();
      auto value = values.find(name + "." + arg_name);
      if (value == values.end()) value = values.find(arg_name);
      if (value == values.end()) {
        ADD_FAILURE() << "no value for `" << arg_name << "` of `" << name << "`";
        continue;
      }
      valid[arg_name] = value->second;
    }
    out.push_back({name, std::move(valid), !kReadOnly.contains(name)});
  }
  // Keep the configuration first: a later call restores it after anything that writes.
  std::ranges::stable_partition(out, [](const CommandCase& c) { return c.name == "save_config"; });
  for (const auto& name : kReadOnly) {
    EXPECT_TRUE(std::ranges::any_of(out, [&](const CommandCase& c) { return c.name == name; })) << name << " is not served";
  }
  return out;
}

// Strings that must never name a file outside the folder they are meant for, nor upset a
// parser: path parts, NUL, control characters, long text. The root folder ("/", "////…") is left
// out of commands that write (a library move there would copy into the machine's root).
std::vector<std::string> hostile_strings(bool writes) {
  std::vector<std::string> s = {"",        "..",          "../../../../etc/passwd", "a/../../b", "\\",
                                "..\\..\\x", "C:\\Windows", std::string("ab\0cd", 5),  "\x01\x07\x1b[31m\r\n\t",
                                "\xE2\x80\xAE\xEF\xBF\xBF", std::string(100000, 'A')};
  if (!writes) {
    s.push_back("/");
    s.push_back(std::string(4096, '/'));
  }
  return s;
}

const std::vector<Json> kWrongTypes = {nullptr, true, -1, 1e308, Json::array(), Json::object(), "text",
                                       Json::parse("18446744073709551616"), Json::parse("-9223372036854775809")};

// JSON pointers of every leaf of `v` (and of each array and object below the top).
void leaves(const Json& v, const Json::json_pointer& at, std::vector<Json::json_pointer>& out) {
  if (v.is_object()) {
    for (const auto& [k, child] : v.items()) {
      out.push_back(at / k);
      leaves(child, at / k, out);
    }
  } else if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) {
      out.push_back(at / i);
      leaves(v[i], at / i, out);
    }
  }
}

struct Shape {
  std::string label;
  std::string body;  // sent as it stands
};

std::vector<Shape> shapes_for(const CommandCase& c) {
  std::vector<Shape> out;
  out.push_back({"no body", ""});
  for (const char* raw : {"[]", "\"x\"", "42", "null", "{\"a\":", "{\"a\":1}{}", "\xEF\xBB\xBF{}"}) {
    out.push_back({std::string("body ") + raw, raw});
  }
  out.push_back({"extra argument", [&] {
                   Json v = c.valid;
                   v["unexpected"] = {{"nested", Json::array({1, 2, 3})}};
                   return v.dump();
                 }()});
  std::vector<Json::json_pointer> paths;
  leaves(c.valid, Json::json_pointer(), paths);
  for (const auto& p : paths) {
    Json removed = c.valid;
    const std::string key = p.back();
    removed[p.parent_pointer()].is_object() ? (void)removed[p.parent_pointer()].erase(key)
                                            : (void)removed[p.parent_pointer()].erase(std::stoul(key));
    out.push_back({"without " + p.to_string(), removed.dump()});
    for (const Json& wrong : kWrongTypes) {
      Json v = c.valid;
      v[p] = wrong;
      out.push_back({p.to_string() + " = " + wrong.dump().substr(0, 24), v.dump()});
    }
    if (c.valid[p].is_string()) {
      for (const auto& s : hostile_strings(c.writes)) {
        Json v = c.valid;
        v[p] = s;
        out.push_back({p.to_string() + " = " + Json(s).dump().substr(0, 24), v.dump()});
      }
      // Invalid UTF-8 and a lone surrogate cannot be made with a JSON library: spliced in.
      for (const char* bad : {"\xFF\xFE", "\xC0\xAF", "\\udc00"}) {
        Json v = c.valid;
        v[p] = "@@";
        std::string body = v.dump();
        body.replace(body.find("@@"), 2, bad);
        out.push_back({p.to_string() + " = bad text", body});
      }
    }
  }
  // Deep nesting in place of the first argument (or as the whole body without one).
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  out.push_back({"deep nesting", c.valid.empty() ? deep : "{\"" + c.valid.begin().key() + "\":" + deep + "}"});
  return out;
}

// A refusal is named when it reads as the launcher's own message, not as a C++ exception's.
::testing::AssertionResult named_refusal(const std::string& error) {
  if (error.empty()) return ::testing::AssertionFailure() << "empty error";
  for (const char* leak : {"exception", "basic_string", "std::", "stoi", "stoul", "json.exception",
                           "vector::", "what():"}) {
    if (error.find(leak) != std::string::npos) {
      return ::testing::AssertionFailure() << "looks like an exception text: " << error.substr(0, 300);
    }
  }
  if (error.starts_with("Command `")) return ::testing::AssertionFailure() << "handler threw: " << error.substr(0, 300);
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(DevhostHostileInput, EveryCommandAnswersEveryShapeWithARefusalOrAResult) {
  FakeRemote remote;
  std::string saved_path;
  DevhostProcess host({"--secrets", "memory", "--battlemetrics", remote.base(), "--workshop", remote.base()},
                      [&](const fs::path& home) {
                        install_fixture(home);
                        // The devhost takes PATH from this process: the fixture's ping comes first.
                        saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
                        ::setenv("PATH", ((home / "bin").string() + ":" + saved_path).c_str(), 1);
                      });
  ::setenv("PATH", saved_path.c_str(), 1);
  ASSERT_GT(host.port(), 0) << host.first_line();
  const auto table = command_table(tw::testing::devhost_command_table(), host.home());
  ASSERT_FALSE(table.empty()) << "the devhost printed no command table";
  ASSERT_EQ(table.front().name, "save_config");
  const Json baseline_config = table.front().valid;

  auto call = [&](const std::string& command, const std::string& body) {
    httplib::Client cli("127.0.0.1", host.port());
    cli.set_read_timeout(30, 0);  // a hang fails the call, not the run
    const httplib::Headers headers{{"Authorization", "Bearer " + host.token()}};
    return cli.Post(("/api/invoke/" + command).c_str(), headers, body, "application/json");
  };

  int refusals = 0, results = 0;
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    for (const auto& shape : shapes_for(c)) {
      const auto before = snapshot(host.home());
      const auto res = call(c.name, shape.body);
      ASSERT_TRUE(res) << c.name << " / " << shape.label << ": no answer within the bound (" << httplib::to_string(res.error()) << ")";
      ASSERT_EQ(res->status, 200) << shape.label;
      const Json reply = Json::parse(res->body, nullptr, false);
      ASSERT_TRUE(reply.is_object() && reply.contains("ok")) << shape.label << ": " << res->body.substr(0, 300);
      if (reply["ok"] == true) {
        ++results;
        EXPECT_TRUE(reply.contains("result")) << shape.label;
      } else {
        ++refusals;
        const std::string error = reply.value("error", "");
        EXPECT_TRUE(named_refusal(error)) << c.name << " / " << shape.label;
        // A refused call, by the bridge or by the handler, has changed nothing.
        EXPECT_EQ(differences(before, snapshot(host.home())), "") << c.name << " / " << shape.label << ": " << error;
      }
      if (!c.writes) {
        EXPECT_EQ(differences(before, snapshot(host.home())), "") << c.name << " / " << shape.label;
      }
      ASSERT_TRUE(host.running()) << "the devhost died on " << c.name << " / " << shape.label;
      // Whatever a hostile save_config or library move left in the configuration is put back,
      // so that every later call starts from the same harmless settings.
      if (c.writes) call("save_config", baseline_config.dump());
    }
  }
  std::cout << "hostile calls: " << refusals << " refused, " << results << " answered\n";
  EXPECT_EQ(call("get_app_state", "")->status, 200);
}
