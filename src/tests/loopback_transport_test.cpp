// The loopback transport run in a JavaScript engine (node) against stand-ins for fetch and the
// browser's window: in the devhost the browser's own window.open and no folder picker; in the
// launcher's browser window the one-time code traded for the session cookie, the native picker
// and opener over HTTP, and the window closing itself after a restart or on the page's close
// button.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/json.hpp"
#include "bridge/shell_script.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::bridge {
namespace {

constexpr char kHarness[] = R"JS(
const vm = require('node:vm');
const script = require('node:fs').readFileSync(process.argv[2], 'utf8');
const fetched = [];
const exchanges = [];
const replaced = [];
const replies = {
  '/api/pick-folder': { status: 200, body: { ok: true, result: 'C:\\Games' } },
  '/api/open-external': { status: 200, body: { ok: true, result: null } },
  '/api/restart': { status: 200, body: { ok: true, result: null } },
  '/api/invoke/get_app_state': { status: 401, body: { ok: false, error: 'Unauthorized' } },
};
const context = {
  console,
  URLSearchParams,
  closed: 0,
  opened: [],
  location: { search: '?code=c0de', pathname: '/servers', hash: '#h' },
  history: { state: null, replaceState(state, title, url) { replaced.push(url); } },
  XMLHttpRequest: class {
    open(method, url, async) { this.call = { method, url, async }; }
    setRequestHeader() {}
    send(body) { exchanges.push({ ...this.call, body }); }
  },
  sessionStorage: { setItem() {}, getItem() { return null; } },
  fetch(path, init) {
    fetched.push({ path, auth: init.headers.Authorization, body: init.body });
    const reply = replies[path];
    return Promise.resolve({ ok: reply.status === 200, status: reply.status, json: () => Promise.resolve(reply.body) });
  },
};
context.window = context;
context.close = () => { context.closed++; };
context.open = (url) => { context.opened.push(url); };
vm.createContext(context);
vm.runInContext(script, context);
const shell = context.__TW_SHELL__;
const settle = (p) => p.then((v) => ({ value: v === undefined ? 'undefined' : v }), (e) => ({ error: e }));
(async () => {
  const out = {};
  out.picked = await settle(shell.pickFolder('Library folder'));
  out.external = await settle(shell.openExternal('https://example.com/a'));
  out.minimize = await settle(shell.windowControl('minimize'));
  out.closedBeforeClose = context.closed;
  await shell.windowControl('close');
  out.closedAfterClose = context.closed;
  out.restart = await settle(shell.restart());
  out.closedAfterRestart = context.closed;
  out.refused = await settle(shell.invoke('get_app_state'));
  out.fetched = fetched;
  out.exchanges = exchanges;
  out.replaced = replaced;
  out.opened = context.opened;
  console.log(JSON.stringify(out));
})();
)JS";

Json run_transport(const LoopbackFeatures& features) {
  test::TempDir dir;
  test::write_file(dir.path() / "shell.js", shell_script({.transport = loopback_transport(features)}));
  test::write_file(dir.path() / "harness.js", kHarness);
  std::string out;
  const std::string command = "node " + (dir.path() / "harness.js").string() + " " + (dir.path() / "shell.js").string() + " 2>&1";
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  Json parsed = Json::parse(out, nullptr, false);
  EXPECT_TRUE(parsed.is_object()) << out;
  return parsed;
}

TEST(LoopbackTransportTest, TheBrowserWindowPicksOpensAndClosesThroughTheLauncher) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const Json out = run_transport({.host_name = "launcher", .browser_window = true});
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["picked"], (Json{{"value", "C:\\Games"}}));
  EXPECT_EQ(out["external"], (Json{{"value", "undefined"}}));
  EXPECT_EQ(out["opened"], Json::array());  // not the browser's own window.open
  EXPECT_EQ(out["minimize"], (Json{{"value", "undefined"}}));
  EXPECT_EQ(out["closedBeforeClose"], 0);
  EXPECT_EQ(out["closedAfterClose"], 1);
  EXPECT_EQ(out["closedAfterRestart"], 2);
  EXPECT_EQ(out["refused"], (Json{{"error", "The launcher refused the call (HTTP 401)"}}));
  const Json& fetched = out["fetched"];
  ASSERT_EQ(fetched.size(), 4u) << fetched.dump();
  // The page carries no token: the one-time code leaves the address at once and is traded,
  // before any call, for the session cookie that the calls then carry.
  EXPECT_EQ(out["replaced"], Json::array({"/servers#h"}));
  EXPECT_EQ(out["exchanges"], Json::parse(R"([{"method":"POST","url":"/api/session","async":false,"body":"{\"code\":\"c0de\"}"}])"));
  EXPECT_EQ(fetched[0], (Json{{"path", "/api/pick-folder"}, {"auth", "Bearer "}, {"body", R"({"title":"Library folder"})"}}));
  EXPECT_EQ(fetched[1], (Json{{"path", "/api/open-external"}, {"auth", "Bearer "}, {"body", R"({"url":"https://example.com/a"})"}}));
  EXPECT_EQ(fetched[2]["path"], "/api/restart");
}

TEST(LoopbackTransportTest, TheDevhostKeepsTheBrowsersOwnOpenerAndNoPicker) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const Json out = run_transport({});
  ASSERT_TRUE(out.is_object());
  EXPECT_EQ(out["picked"], (Json{{"value", nullptr}}));
  EXPECT_EQ(out["opened"], (Json{"https://example.com/a"}));
  EXPECT_EQ(out["closedAfterRestart"], 0);
  EXPECT_EQ(out["refused"], (Json{{"error", "The devhost refused the call (HTTP 401)"}}));
  const Json& fetched = out["fetched"];
  ASSERT_EQ(fetched.size(), 2u) << fetched.dump();  // the restart and the refused call only
  EXPECT_EQ(fetched[0]["path"], "/api/restart");
  EXPECT_EQ(out["exchanges"], Json::array());
  EXPECT_EQ(out["replaced"], Json::array());
}

}  // namespace
}  // namespace tw::bridge
