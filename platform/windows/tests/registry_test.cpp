// The registry under a scratch key of the current user, removed afterwards, so a real Steam
// installation or join-link registration on the machine is never touched.
#include <gtest/gtest.h>

#include "../registry.hpp"
#include "tw/platform/platform.hpp"
#include "../win_util.hpp"
#include "windows_test.hpp"

#include <sddl.h>

namespace tw::platform::win {
namespace {


// Gives each test its own key under the current user, named after the test and wiped before and
// after it. Tests write values through `set_raw` and `set_string`, which can store malformed data,
// and read back through `get`, which uses the production reader.
class WindowsRegistryTest : public ::testing::Test {
 protected:
  // One key per test, so tests may run side by side.
  void SetUp() override {
    scratch_ = L"Software\\TWLauncherTests\\" +
               widen(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
  }
  void TearDown() override {
    // Has to run before the tree is deleted: the protected-key test leaves an entry here that
    // denies deletion, and the scratch key would survive. In tests without this key the open fails
    // and nothing happens.
    allow_delete(scratch_ + L"\\Classes\\reforger");
    ::RegDeleteTreeW(HKEY_CURRENT_USER, scratch_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\TWLauncherTests");  // only once it is empty
  }

  // Replaces the key's access list with a single entry that grants everyone full key access. The
  // key is opened for WRITE_DAC alone, as the list being replaced may deny other rights. Failures
  // are ignored, since this is only cleanup.
  static void allow_delete(const std::wstring& key) {
    PSECURITY_DESCRIPTOR allow = nullptr;
    HKEY k = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1, &allow, nullptr)) {
      return;
    }
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, WRITE_DAC, &k) == ERROR_SUCCESS) {
      ::RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, allow);
      ::RegCloseKey(k);
    }
    ::LocalFree(allow);
  }

  // Creates the key if needed and stores exactly `bytes` bytes under the given type, without
  // adding a terminator. A failed ASSERT returns from this helper only, so the calling test
  // carries on.
  static void set_raw(const std::wstring& key, const wchar_t* name, DWORD type, const void* data, size_t bytes) {
    HKEY k = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(k, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes)),
              ERROR_SUCCESS);
    ::RegCloseKey(k);
  }
  static void set_string(const std::wstring& key, const wchar_t* name, DWORD type, const std::wstring& text) {
    set_raw(key, name, type, text.data(), text.size() * sizeof(wchar_t));
  }
  std::wstring scratch_;

  static std::optional<std::wstring> get(const std::wstring& key, const wchar_t* name) {
    return read_user_string(key.c_str(), name);
  }
};

TEST_F(WindowsRegistryTest, SteamPathValueForms) {
  const std::wstring steam = scratch_ + L"\\Steam";
  const DWORD number = 5;
  // Slashes become backslashes and trailing NULs are dropped, but a trailing backslash stays and
  // %ProgramFiles% is not expanded. In the multi-string the inner NUL turns into a newline:
  // "C:/a", "b" gives "C:\a\nb". A lone NUL leaves nothing, which counts as no root.
  const struct {
    DWORD type;
    std::wstring data;  // with its NULs
    std::optional<std::wstring> root;
  } cases[] = {
      {REG_SZ, std::wstring(L"c:/program files (x86)/steam\0", 29), L"c:\\program files (x86)\\steam"},
      {REG_SZ, std::wstring(L"D:\\Games\\Steam\\\0\0\0", 18), L"D:\\Games\\Steam\\"},
      {REG_SZ, L"E:/Jos\u00e9/Steam", L"E:\\Jos\u00e9\\Steam"},
      {REG_EXPAND_SZ, std::wstring(L"%ProgramFiles%/Steam\0", 21), L"%ProgramFiles%\\Steam"},
      {REG_MULTI_SZ, std::wstring(L"C:/a\0b\0\0", 8), L"C:\\a\nb"},
      {REG_SZ, std::wstring(L"\0", 1), std::nullopt},
  };
  for (const auto& c : cases) {
    // Every row overwrites the same value, so nothing has to be removed between cases.
    set_string(steam, L"SteamPath", c.type, c.data);
    const auto root = steam_root_from_registry(steam.c_str());
    if (c.root) {
      ASSERT_TRUE(root) << narrow(c.data);
      EXPECT_EQ(root->native(), *c.root);
    } else {
      EXPECT_FALSE(root) << narrow(c.data);
    }
  }
  set_raw(steam, L"SteamPath", REG_DWORD, &number, sizeof number);
  EXPECT_FALSE(steam_root_from_registry(steam.c_str())) << "a number is not a path";
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, steam.c_str(), L"SteamPath");
  EXPECT_FALSE(steam_root_from_registry(steam.c_str())) << "no value";
  EXPECT_FALSE(steam_root_from_registry((scratch_ + L"\\Absent").c_str())) << "no key";
}

TEST_F(WindowsRegistryTest, JoinLinkSchemesRegisterReplaceAndUnregister) {
  const std::wstring classes = scratch_ + L"\\Classes";
  const std::vector<std::string> schemes{"reforger", "twlauncher"};
  // Registered first with another path, so the checks below prove that a second registration
  // replaces the command instead of keeping the old one.
  ASSERT_TRUE(register_schemes(schemes, L"C:/Old Place/twlauncher.exe", classes.c_str()));
  const auto done = register_schemes(schemes, L"C:\\Program Files\\TWLauncher\\Jos\u00e9.exe", classes.c_str());
  ASSERT_TRUE(done) << done.error();

  for (const std::wstring scheme : {L"reforger", L"twlauncher"}) {
    const std::wstring key = classes + L"\\" + scheme;
    // A null name reads the key's default value.
    EXPECT_EQ(get(key, nullptr), L"URL:Arma Reforger Join (" + scheme + L")");
    // The value must exist although it is empty, as Windows takes its presence as the mark of a
    // URL scheme. A missing value would give an empty optional, which is not equal to L"".
    EXPECT_EQ(get(key, L"URL Protocol"), L"");
    // The path is quoted because it holds spaces, and "%1", where the shell puts the link, is
    // quoted so that the link stays one argument.
    EXPECT_EQ(get(key + L"\\shell\\open\\command", nullptr),
              L"\"C:\\Program Files\\TWLauncher\\Jos\u00e9.exe\" \"%1\"");
  }

  ASSERT_TRUE(unregister_schemes(schemes, classes.c_str()));
  HKEY k = nullptr;
  // The exact code matters: access denied would also fail to open the key, yet would mean it is
  // still there.
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (classes + L"\\reforger").c_str(), 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, (classes + L"\\twlauncher").c_str(), 0, KEY_READ, &k),
            ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(unregister_schemes(schemes, classes.c_str())) << "nothing registered is success";
}

// A scheme key that may not be deleted stops the removal there: its error names it, and the
// scheme after it is left as it was.
TEST_F(WindowsRegistryTest, AProtectedSchemeKeyStopsTheRemoval) {
  const std::wstring classes = scratch_ + L"\\Classes";
  // The order counts here, as the first scheme is the one made undeletable.
  const std::vector<std::string> schemes{"reforger", "twlauncher"};
  ASSERT_TRUE(register_schemes(schemes, L"C:\\TWLauncher\\twlauncher.exe", classes.c_str()));
  const std::wstring first = classes + L"\\reforger";
  HKEY k = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, first.c_str(), 0, WRITE_DAC | KEY_READ, &k), ERROR_SUCCESS);
  // The deny entry stands before the allow entry because entries are evaluated in order and full
  // key access includes deleting.
  PSECURITY_DESCRIPTOR deny_delete = nullptr;
  // Everyone: deleting denied, everything else allowed.
  ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(D;;SD;;;WD)(A;;KA;;;WD)", SDDL_REVISION_1,
                                                                     &deny_delete, nullptr));
  ASSERT_EQ(::RegSetKeySecurity(k, DACL_SECURITY_INFORMATION, deny_delete), ERROR_SUCCESS);
  ::LocalFree(deny_delete);
  ::RegCloseKey(k);

  const auto removed = unregister_schemes(schemes, classes.c_str());
  // Only Wine may skip. On Windows a removal that succeeds fails the assertion below.
  if (removed && tw::platform::testing::running_under_wine()) {
    GTEST_SKIP() << "Wine 8 deleted the key despite its deny-delete entry (it does not enforce key access lists)";
  }
  ASSERT_FALSE(removed);
  EXPECT_NE(removed.error().find("Classes\\reforger"), std::string::npos) << removed.error();
  EXPECT_TRUE(read_user_string((classes + L"\\twlauncher").c_str(), nullptr)) << "the second scheme stays";

}

// The platform reads the real key. Written only where no Steam is registered (a clean Wine
// prefix), and removed again.
TEST_F(WindowsRegistryTest, ThePlatformReadsSteamFromTheUsersKey) {
  HKEY k = nullptr;
  // The key's mere existence is enough to skip, whether or not it holds a SteamPath.
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kSteamKey, 0, KEY_READ, &k) == ERROR_SUCCESS) {
    ::RegCloseKey(k);
    GTEST_SKIP() << "a Steam installation is registered here; its key is left alone";
  }
  set_string(kSteamKey, L"SteamPath", REG_SZ, L"c:/program files (x86)/steam");
  const auto root = make_native_platform()->steam_root();
  ::RegDeleteTreeW(HKEY_CURRENT_USER, kSteamKey);
  ::RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Valve");  // only when it was ours (empty)
  // Checked only after the cleanup: a failed ASSERT leaves the test at once and would otherwise
  // leave the made-up Steam key in the user's registry.
  ASSERT_TRUE(root);
  EXPECT_EQ(root->native(), L"c:\\program files (x86)\\steam");
  EXPECT_FALSE(make_native_platform()->steam_root()) << "no key, no Steam";
}

}  // namespace
}  // namespace tw::platform::win
