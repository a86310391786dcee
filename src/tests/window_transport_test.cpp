// The window's transport run in a JavaScript engine (node, which the page build needs anyway)
// against a stand-in for the web view's message handler: what the page posts, how answers and
// events come back, and that an answer meant for an earlier document settles nothing in the
// next one (both number their calls from 1).
#include <gtest/gtest.h>

#include <cstdio>

#include "app/json.hpp"
#include "bridge/shell_script.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::bridge {
namespace {

constexpr char kHarness[] = R"JS(
const vm = require('node:vm');
const script = require('node:fs').readFileSync(__dirname + '/shell.js', 'utf8');
// One document: a fresh global with the message handler, the shell script run twice (a second
// run must change nothing).
function documentWithShell() {
  const posted = [];
  const context = { posted, console };
  context.window = context;
  context.webkit = { messageHandlers: { twShell: { postMessage(m) { posted.push(JSON.parse(m)); } } } };
  vm.createContext(context);
  vm.runInContext(script, context);
  vm.runInContext(script, context);
  return context;
}
(async () => {
  const page = documentWithShell();
  const shell = page.__TW_SHELL__;
  const out = { frozen: Object.isFrozen(shell), version: shell.version };
  const first = shell.invoke('get_app_state');
  const second = shell.invoke('verify_mod', { guid: '5AB', dropped: undefined });
  const events = [];
  const unlisten = shell.listen('deep-link', (p) => events.push(p.url));
  shell.listen('deep-link', (p) => events.push('again ' + p.url));
  const windowCall = shell.windowControl('drag');
  out.posted = page.posted.slice();

  // The next document: its first call must not be settled by the answer to this one's first.
  const next = documentWithShell();
  let nextSettled = false;
  next.__TW_SHELL__.invoke('get_app_state').then(() => { nextSettled = true; }, () => { nextSettled = true; });
  out.nextId = next.posted[0].id;

  const deliver = (message) => { page.__TW_SHELL_DELIVER__(message); next.__TW_SHELL_DELIVER__(message); };
  deliver({ id: page.posted[0].id, ok: true, value: { version: '0.1.0' } });
  deliver({ id: page.posted[1].id, ok: false, error: 'Mod not found' });
  deliver({ id: page.posted[3].id, ok: true, value: null });
  page.__TW_SHELL_DELIVER__({ event: 'deep-link', payload: { url: 'reforger://join/1.2.3.4:2001' } });
  unlisten();
  page.__TW_SHELL_DELIVER__({ event: 'deep-link', payload: { url: 'reforger://x' } });
  page.__TW_SHELL_DELIVER__({ event: 'migrate-progress', payload: {} });
  out.first = await first;
  out.second = await second.then(() => 'resolved', (e) => ({ rejected: e, type: typeof e }));
  out.window = await windowCall;
  out.events = events;
  // The updater: a check answered with an offer, then its install with two download events.
  const checking = shell.checkUpdate();
  out.checkPosted = page.posted[page.posted.length - 1];
  page.__TW_SHELL_DELIVER__({ id: out.checkPosted.id, ok: true, value: { available: true, version: '9.0.0' } });
  const update = await checking;
  out.update = { available: update.available, version: update.version, download: typeof update.downloadAndInstall };
  const downloadEvents = [];
  const installing = update.downloadAndInstall((e) => downloadEvents.push(e));
  out.installPosted = page.posted[page.posted.length - 1];
  page.__TW_SHELL_DELIVER__({ id: out.installPosted.id, progress: { event: 'Started', data: { contentLength: 10 } } });
  page.__TW_SHELL_DELIVER__({ id: out.installPosted.id, progress: { event: 'Finished' } });
  page.__TW_SHELL_DELIVER__({ id: out.installPosted.id, ok: true, value: null });
  out.installed = String(await installing);
  out.downloadEvents = downloadEvents;
  await new Promise((resolve) => setTimeout(resolve, 10));
  out.nextSettled = nextSettled;
  console.log(JSON.stringify(out));
})();
)JS";

std::string run_node(const std::string& file) {
  std::string out;
  FILE* pipe = ::popen(("node " + file + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

TEST(WindowTransportTest, CallsAnswersAndEventsThroughTheMessageHandler) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  test::TempDir dir;
  test::write_file(dir.path() / "shell.js", shell_script({.version = "0.1.0", .transport = window_transport()}));
  test::write_file(dir.path() / "harness.js", kHarness);

  const std::string output = run_node((dir.path() / "harness.js").string());
  const Json out = Json::parse(output, nullptr, false);
  ASSERT_TRUE(out.is_object()) << output;

  EXPECT_EQ(out["frozen"], true);
  EXPECT_EQ(out["version"], "0.1.0");
  const Json& posted = out["posted"];
  ASSERT_EQ(posted.size(), 4u) << posted.dump();  // one listen message however many listeners
  const std::string session = posted[0]["id"].get<std::string>().substr(0, posted[0]["id"].get<std::string>().find(':'));
  EXPECT_GE(session.size(), 8u);
  EXPECT_EQ(posted[0], (Json{{"command", "get_app_state"}, {"args", nullptr}, {"op", "invoke"}, {"id", session + ":1"}}));
  EXPECT_EQ(posted[1], (Json{{"command", "verify_mod"}, {"args", {{"guid", "5AB"}}}, {"op", "invoke"}, {"id", session + ":2"}}));
  EXPECT_EQ(posted[2], (Json{{"op", "listen"}, {"event", "deep-link"}}));
  EXPECT_EQ(posted[3], (Json{{"action", "drag"}, {"op", "window"}, {"id", session + ":3"}}));

  EXPECT_EQ(out["first"], (Json{{"version", "0.1.0"}}));
  EXPECT_NE(out["nextId"], posted[0]["id"]);
  EXPECT_EQ(out["nextSettled"], false);
  EXPECT_EQ(out["second"], (Json{{"rejected", "Mod not found"}, {"type", "string"}}));
  EXPECT_TRUE(out["window"].is_null());
  EXPECT_EQ(out["events"], (Json{"reforger://join/1.2.3.4:2001", "again reforger://join/1.2.3.4:2001", "again reforger://x"}));
  EXPECT_EQ(out["checkPosted"], (Json{{"op", "checkUpdate"}, {"id", session + ":4"}}));
  EXPECT_EQ(out["update"], (Json{{"available", true}, {"version", "9.0.0"}, {"download", "function"}}));
  EXPECT_EQ(out["installPosted"], (Json{{"op", "installUpdate"}, {"id", session + ":5"}}));
  EXPECT_EQ(out["downloadEvents"],
            (Json{{{"event", "Started"}, {"data", {{"contentLength", 10}}}}, {{"event", "Finished"}}}));
  EXPECT_EQ(out["installed"], "undefined");
}

TEST(WindowTransportTest, NamesTheHandlerTheWindowRegisters) {
  EXPECT_NE(window_transport().find(std::string("window.webkit.messageHandlers.") + kWindowMessageHandler + ";"),
            std::string::npos);
}

}  // namespace
}  // namespace tw::bridge
