// The devhost serving a built page from a folder (--ui-dir): the page with the shell first in its
// head, assets with their types, route paths falling back to the page, and nothing from outside
// the folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devhost_process.hpp"

namespace tw::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A built page: index.html with its own policy and start-up script, one script, one font; and a
// file beside the folder that must never be served, with a link to it inside the folder.
class PageFolder {
 public:
  PageFolder() {
    base_ = tw::test::make_temp_dir("tw-ui-dir");
    write(root() / "index.html",
          "<!doctype html>\n<html lang=\"en-GB\">\n  <HEAD data-x=\"1\">\n"
          "    <meta http-equiv=\"content-security-policy\" content=\"script-src 'self'\">\n"
          "    <script>start()</script>\n  </HEAD>\n  <body><header>top</header></body>\n</html>\n");
    write(root() / "_app" / "immutable" / "entry" / "start.js", "export const start = 1;\n");
    write(root() / "fonts" / "inter-latin-400-normal.woff2", std::string("wOF2\0\1", 6));
    write(base_ / "secret.txt", "outside the page\n");
    fs::create_symlink(base_ / "secret.txt", root() / "leak.txt");
  }
  ~PageFolder() {
    std::error_code ec;
    fs::remove_all(base_, ec);
  }
  fs::path root() const { return base_ / "build"; }

 private:
  fs::path base_;
};

TEST(DevhostUiDirTest, ServesThePageWithTheShellFirstInItsHead) {
  PageFolder folder;
  DevhostProcess host({"--secrets", "memory", "--ui-dir", folder.root().string()});
  ASSERT_GT(host.port(), 0) << host.first_line();
  auto cli = host.client();
  for (const char* path : {"/", "/index.html", "/servers", "/mods/5AB?x=1", "/no/such/route"}) {
    SCOPED_TRACE(path);
    const auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    const std::string& body = res->body;
    const auto head = body.find("<HEAD data-x=\"1\">");
    // The shell, filled in with its settings.
    const auto shell = body.find("\"transport\":\"loopback\"");
    const auto policy = body.find("content-security-policy");
    const auto own_script = body.find("<script>start()</script>");
    ASSERT_NE(head, std::string::npos);
    ASSERT_NE(shell, std::string::npos);
    // Before the page's policy and its own script, so the page finds the shell at start.
    EXPECT_LT(head, shell);
    EXPECT_LT(shell, policy);
    EXPECT_LT(shell, own_script);
    EXPECT_EQ(body.find(host.token()), std::string::npos);
  }
}

TEST(DevhostUiDirTest, ServesAssetsWithTheirTypesAndRefusesWhatIsNotThere) {
  PageFolder folder;
  DevhostProcess host({"--secrets", "memory", "--ui-dir", folder.root().string()});
  ASSERT_GT(host.port(), 0) << host.first_line();
  auto cli = host.client();

  const auto js = cli.Get("/_app/immutable/entry/start.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->status, 200);
  EXPECT_EQ(js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(js->body, "export const start = 1;\n");

  const auto font = cli.Get("/fonts/inter-latin-400-normal.woff2");
  ASSERT_TRUE(font);
  EXPECT_EQ(font->status, 200);
  EXPECT_EQ(font->get_header_value("Content-Type"), "font/woff2");
  EXPECT_EQ(font->body, std::string("wOF2\0\1", 6));

  // A missing file is not the page: a script that failed to build must not load as HTML.
  for (const char* path : {"/_app/immutable/missing.js", "/fonts/none.woff2"}) {
    SCOPED_TRACE(path);
    const auto res = cli.Get(path);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
  }
}

TEST(DevhostUiDirTest, NeverServesAFileFromOutsideTheFolder) {
  PageFolder folder;
  DevhostProcess host({"--secrets", "memory", "--ui-dir", folder.root().string()});
  ASSERT_GT(host.port(), 0) << host.first_line();
  auto cli = host.client();
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/_app/..%2F..%2Fsecret.txt", "/leak.txt",
                           "/..%5Csecret.txt"}) {
    SCOPED_TRACE(path);
    const auto res = cli.Get(path);
    if (!res) continue;  // refused outright is fine too
    EXPECT_EQ(res->body.find("outside the page"), std::string::npos);
    EXPECT_NE(res->status, 200);
  }
}

TEST(DevhostUiDirTest, RefusesAFolderWithoutAPage) {
  EXPECT_EQ(DevhostProcess::run_to_exit({"--ui-dir", "/nonexistent/tw-ui"}), 2);
  EXPECT_EQ(DevhostProcess::run_to_exit({"--ui-dir", ""}), 2);
}

}  // namespace
}  // namespace tw::testing
