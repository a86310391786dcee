// The page as the devhost serves it: the files embedded in the executable (the same table as the
// window's), byte for byte with their types and the page's content-security policy; index.html
// with the shell script (the page build's, filled in) first in its head; and --ui-dir serving a folder instead, without ever
// leaving it.
#include <gtest/gtest.h>

#include <fstream>

#include "bridge/shell_script.hpp"
#include "devhost_process.hpp"
#include "page/assets.hpp"
#include "page/page_security.hpp"

namespace tw::testing {
namespace {

std::string url_path(std::string_view path) {
  std::string out;
  for (char c : path) {
    if (c == ' ') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

// The policy header admits exactly the inline scripts of the body it came with.
void expect_policy_fits(const httplib::Result& res) {
  const std::string policy = res->get_header_value("Content-Security-Policy");
  EXPECT_EQ(policy, page::content_security_policy(page::inline_script_hashes(res->body)));
  EXPECT_NE(policy.find("img-src 'self' data: https://ar-gcp-cdn.bistudio.com"), std::string::npos);
}

TEST(DevhostPageTest, ServesTheEmbeddedFilesWithTheirTypesAndThePolicy) {
  DevhostProcess host;
  auto cli = host.client();
  const std::string shell_script = bridge::shell_script({});
  if (!page::page_embedded()) {
    // A build without the page: the built-in page, still under the policy.
    const auto res = cli.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find(shell_script), std::string::npos);
    expect_policy_fits(res);
    return;
  }
  // The script is the page build's own, with the devhost's settings filled in.
  const page::Asset* built = page::find_asset(bridge::kShellScriptPath);
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(bridge::fill_shell_script(built->text(), {}), shell_script);
  size_t files = 0;
  page::for_each_asset([&](const page::Asset& asset) {
    SCOPED_TRACE(std::string(asset.path));
    ++files;
    const auto res = cli.Get(url_path(asset.path));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), asset.mime);
    if (asset.path == page::kIndexPath) {
      EXPECT_EQ(res->body, page::inject_head_script(asset.text(), shell_script));
      EXPECT_FALSE(page::inline_script_hashes(res->body).empty());
    } else {
      EXPECT_EQ(res->body, asset.text());
    }
    expect_policy_fits(res);
  });
  EXPECT_GT(files, 1u);
  // A route is the page; a missing file is not.
  const auto route = cli.Get("/profiles");
  ASSERT_TRUE(route);
  EXPECT_EQ(route->body, page::inject_head_script(page::find_asset(page::kIndexPath)->text(), shell_script));
  const auto missing = cli.Get("/_app/immutable/nothing-here.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// Served to a default browser, the page must not be framable by another local site, take a
// <base>, submit forms or run plugins: every answer says so in its headers, where a browser
// honours the framing rule (a <meta> policy cannot carry it).
TEST(DevhostPageTest, EveryPageAnswerForbidsFraming) {
  DevhostProcess host;
  auto cli = host.client();
  for (const char* path : {"/", "/profiles", "/_app/immutable/nothing-here.js"}) {
    SCOPED_TRACE(path);
    const auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
    const std::string policy = res->get_header_value("Content-Security-Policy");
    for (const char* directive : {"frame-ancestors 'none'", "base-uri 'none'", "form-action 'none'", "object-src 'none'"}) {
      EXPECT_NE(policy.find(directive), std::string::npos) << directive << " in: " << policy;
    }
  }
}

TEST(DevhostPageTest, UiDirServesThatFolderAndNothingOutsideIt) {
  const auto dir = detail::make_temp_home();
  std::filesystem::create_directories(dir / "ui" / "_app");
  std::ofstream(dir / "ui" / "index.html") << "<html><head><title>Dev page</title><script>boot()</script></head></html>";
  std::ofstream(dir / "ui" / "_app" / "start.js") << "export const x = 1;";
  std::ofstream(dir / "secret.txt") << "outside";

  DevhostProcess host({"--secrets", "memory", "--ui-dir", (dir / "ui").string()});
  auto cli = host.client();
  const auto page = cli.Get("/settings");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, page::inject_head_script("<html><head><title>Dev page</title><script>boot()</script></head></html>",
                                                  bridge::shell_script({})));
  expect_policy_fits(page);
  EXPECT_EQ(page::inline_script_hashes(page->body).size(), 2u);  // the shell and the page's boot script

  const auto script = cli.Get("/_app/start.js");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->body, "export const x = 1;");
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");

  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/_app/..%2f..%2fsecret.txt", "/nothing.js"}) {
    const auto res = cli.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
  }
  host.stop();
  std::filesystem::remove_all(dir);

  EXPECT_EQ(DevhostProcess::run_to_exit({"--ui-dir", "/nonexistent/ui/build"}), 2);
}

}  // namespace
}  // namespace tw::testing
