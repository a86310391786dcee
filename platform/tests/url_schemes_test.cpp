// The URL-scheme registration: the desktop entry, the defaults in mimeapps.list, and both
// through the real back end in a fixture home.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "../linux/url_schemes.hpp"
#include "temp_home.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using testing::TempHomeTest;

const std::vector<std::string> kSchemes{"reforger", "twlauncher"};
constexpr char kId[] = "twlauncher-handler.desktop";

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(MimeappsDefaultsTest, SettingKeepsEveryOtherLineAndLeavesOneLinePerScheme) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"no file", "",
       "[Default Applications]\n"
       "x-scheme-handler/reforger=twlauncher-handler.desktop\n"
       "x-scheme-handler/twlauncher=twlauncher-handler.desktop\n"},
      {"other groups only, no final newline",
       "# mine\n[Added Associations]\ntext/plain=vim.desktop;",
       "# mine\n[Added Associations]\ntext/plain=vim.desktop;\n\n"
       "[Default Applications]\n"
       "x-scheme-handler/reforger=twlauncher-handler.desktop\n"
       "x-scheme-handler/twlauncher=twlauncher-handler.desktop\n"},
      {"another handler replaced in place, a duplicate dropped, missing one added at the group's end",
       "[Default Applications]\n"
       "text/html=firefox.desktop\n"
       "x-scheme-handler/reforger = other.desktop\n"
       "x-scheme-handler/http=firefox.desktop\n"
       "x-scheme-handler/reforger=third.desktop\n"
       "\n"
       "[Added Associations]\n"
       "x-scheme-handler/twlauncher=other.desktop;\n",
       "[Default Applications]\n"
       "text/html=firefox.desktop\n"
       "x-scheme-handler/reforger=twlauncher-handler.desktop\n"
       "x-scheme-handler/http=firefox.desktop\n"
       "x-scheme-handler/twlauncher=twlauncher-handler.desktop\n"
       "\n"
       "[Added Associations]\n"
       "x-scheme-handler/twlauncher=other.desktop;\n"},
  };
  for (const auto& c : cases) {
    const std::string once = xdg::with_default_handlers(c.before, kSchemes, kId);
    EXPECT_EQ(once, c.after) << c.name;
    EXPECT_EQ(xdg::with_default_handlers(once, kSchemes, kId), once) << c.name << ": twice is once";
  }
}

TEST(MimeappsDefaultsTest, RemovingTakesOnlyOurApplicationOut) {
  const std::string before =
      "[Default Applications]\n"
      "x-scheme-handler/reforger=twlauncher-handler.desktop\n"
      "x-scheme-handler/twlauncher=other.desktop;twlauncher-handler.desktop;\n"
      "x-scheme-handler/http=twlauncher-handler.desktop\n"
      "[Added Associations]\n"
      "x-scheme-handler/reforger=twlauncher-handler.desktop;\n";
  EXPECT_EQ(xdg::without_default_handlers(before, kSchemes, kId),
            "[Default Applications]\n"
            "x-scheme-handler/twlauncher=other.desktop;\n"
            "x-scheme-handler/http=twlauncher-handler.desktop\n"
            "[Added Associations]\n"
            "x-scheme-handler/reforger=twlauncher-handler.desktop;\n");

  const std::string others = "[Default Applications]\nx-scheme-handler/reforger=other.desktop\n";
  EXPECT_EQ(xdg::without_default_handlers(others, kSchemes, kId), others);
}

TEST(DesktopEntryTest, ExecQuotesThePathByTheDesktopEntryRules) {
  struct Case {
    const char* exe;
    const char* exec_line;
  } cases[] = {
      {"/opt/tw/twlauncher", "Exec=\"/opt/tw/twlauncher\" %u\n"},
      {"/home/a b/tw", "Exec=\"/home/a b/tw\" %u\n"},
      // Quoting escapes first ($ " ` \ take a backslash, % doubles), then the value's own escapes
      // double every backslash.
      {"/x/$HOME/\"q\"/`c`/100%/back\\slash", "Exec=\"/x/\\\\$HOME/\\\\\"q\\\\\"/\\\\`c\\\\`/100%%/back\\\\\\\\slash\" %u\n"},
  };
  for (const auto& c : cases) {
    const std::string entry = xdg::desktop_entry(kSchemes, c.exe);
    EXPECT_NE(entry.find(c.exec_line), std::string::npos) << entry;
  }
  const std::string entry = xdg::desktop_entry(kSchemes, "/opt/tw/twlauncher");
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\n"));
  EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/reforger;x-scheme-handler/twlauncher;\n"), std::string::npos);
  EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
}

class UrlSchemesTest : public TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    env_.unset("XDG_DATA_HOME");
  }
  std::unique_ptr<Platform> platform_ = make_native_platform();
};

TEST_F(UrlSchemesTest, RegisterWritesTheEntryAndDefaultsOnceAndUnregisterRemovesThem) {
  const fs::path entry = home_ / ".local" / "share" / "applications" / kId;
  const fs::path mimeapps = home_ / ".config" / "mimeapps.list";
  put(mimeapps, "[Default Applications]\ntext/html=firefox.desktop\n");

  ASSERT_TRUE(platform_->register_url_schemes(kSchemes, "/opt/tw/twlauncher"));
  const std::string entry_once = read_all(entry);
  const std::string mimeapps_once = read_all(mimeapps);
  EXPECT_NE(entry_once.find("Exec=\"/opt/tw/twlauncher\" %u\n"), std::string::npos);
  EXPECT_EQ(mimeapps_once,
            "[Default Applications]\ntext/html=firefox.desktop\n"
            "x-scheme-handler/reforger=twlauncher-handler.desktop\n"
            "x-scheme-handler/twlauncher=twlauncher-handler.desktop\n");

  // Again, from a moved executable: the same single set, naming the new path.
  ASSERT_TRUE(platform_->register_url_schemes(kSchemes, "/new/place/twlauncher"));
  EXPECT_NE(read_all(entry).find("Exec=\"/new/place/twlauncher\" %u\n"), std::string::npos);
  EXPECT_EQ(read_all(mimeapps), mimeapps_once);
  EXPECT_FALSE(fs::exists(mimeapps.string() + ".tmp"));

  ASSERT_TRUE(platform_->unregister_url_schemes(kSchemes));
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(read_all(mimeapps), "[Default Applications]\ntext/html=firefox.desktop\n");

  // Nothing left to remove is no failure.
  const auto again = platform_->unregister_url_schemes(kSchemes);
  EXPECT_TRUE(again) << again.error();
}

TEST_F(UrlSchemesTest, FollowsTheXdgFoldersAndKeepsALinkedMimeappsList) {
  const fs::path data = root_ / "data";
  const fs::path config = root_ / "conf";
  env_.set("XDG_DATA_HOME", data.string());
  env_.set("XDG_CONFIG_HOME", config.string());
  // A dotfile manager's link: the file it points to changes, the link stays.
  const fs::path real = root_ / "dotfiles" / "mimeapps.list";
  put(real, "[Default Applications]\n");
  fs::create_directories(config);
  fs::create_symlink(real, config / "mimeapps.list");

  ASSERT_TRUE(platform_->register_url_schemes(kSchemes, "/opt/tw/twlauncher"));
  EXPECT_TRUE(fs::exists(data / "applications" / kId));
  EXPECT_TRUE(fs::is_symlink(config / "mimeapps.list"));
  EXPECT_NE(read_all(real).find("x-scheme-handler/reforger=twlauncher-handler.desktop\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ / ".local" / "share" / "applications" / kId));
}

TEST_F(UrlSchemesTest, AFolderThatCannotBeWrittenIsAnErrorNamingThePath) {
  // The config home is a plain file, so nothing can be made inside it (even by root).
  put(root_ / "conf", "not a folder");
  env_.set("XDG_CONFIG_HOME", (root_ / "conf").string());
  const auto registered = platform_->register_url_schemes(kSchemes, "/opt/tw/twlauncher");
  ASSERT_FALSE(registered);
  EXPECT_NE(registered.error().find((root_ / "conf").string()), std::string::npos) << registered.error();
  EXPECT_NE(registered.error().find("Not a directory"), std::string::npos) << registered.error();

  const auto unregistered = platform_->unregister_url_schemes(kSchemes);
  ASSERT_FALSE(unregistered);
  EXPECT_NE(unregistered.error().find("Not a directory"), std::string::npos) << unregistered.error();
}

}  // namespace
}  // namespace tw::platform
