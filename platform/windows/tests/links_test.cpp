// What is Windows' own about links: the junction's reparse data (checked on its own, as Wine 8
// has no reparse points), its length limit, and copies across volumes. What every back end
// does with links is in the platform contract.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "../links.hpp"
#include "tw/platform/platform.hpp"
#include "windows_test.hpp"

namespace tw::platform {
namespace {

using testing::TempDirTest;
namespace fs = std::filesystem;

class WindowsLinksTest : public TempDirTest {
 protected:
  static DWORD link_count(const fs::path& file) {
    win::Handle h(::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h || !::GetFileInformationByHandle(h.get(), &info)) return 0;
    return info.nNumberOfLinks;
  }
};

TEST(WindowsJunctionData, MountPointDataReadsBack) {
  const struct {
    std::wstring target;
    std::wstring substitute;
  } cases[] = {
      {L"C:\\Mods\\cache\\mods\\1A2B\\1.2.0", L"\\??\\C:\\Mods\\cache\\mods\\1A2B\\1.2.0"},
      {L"D:\\Jos\u00e9 \U0001F600", L"\\??\\D:\\Jos\u00e9 \U0001F600"},
      {L"\\\\server\\share\\mods", L"\\??\\UNC\\server\\share\\mods"},
      {L"\\\\?\\C:\\very\\long", L"\\??\\C:\\very\\long"},
  };
  for (const auto& c : cases) {
    const auto data = win::mount_point_data(c.target);
    ASSERT_TRUE(data);
    // Header, substitute name + NUL, print name + NUL; the data length excludes the 8-byte header.
    ASSERT_EQ(data->size(), 16 + (c.substitute.size() + 1 + c.target.size() + 1) * 2);
    const auto length = static_cast<unsigned char>((*data)[4]) | static_cast<unsigned char>((*data)[5]) << 8;
    EXPECT_EQ(length, data->size() - 8);
    const auto back = win::reparse_target(*data);
    ASSERT_TRUE(back);
    const std::wstring expected = c.target.starts_with(L"\\\\?\\") ? c.target.substr(4) : c.target;
    EXPECT_EQ(back->native(), expected);
  }
  // The reparse buffer holds at most 16 KiB: two copies of a path of up to about 4090 characters.
  EXPECT_TRUE(win::mount_point_data(L"C:\\" + std::wstring(4000, L'a')));
  EXPECT_FALSE(win::mount_point_data(L"C:\\" + std::wstring(8200, L'a')));
  EXPECT_FALSE(win::reparse_target("short"));
}

TEST_F(WindowsLinksTest, ATargetTooLongForAJunctionIsRefusedByName) {
  const fs::path target = fs::path(L"C:\\") / std::wstring(8200, L'a');
  const auto made = make_native_platform()->make_dir_link(target, root_ / L"link");
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error(), "C:\\" + std::string(8200, 'a') + " is too long");
  EXPECT_FALSE(fs::exists(root_ / L"link")) << "nothing is left behind";
}

// Another volume: Wine maps a tmpfs folder to its own device, as another drive is on Windows.
TEST_F(WindowsLinksTest, AcrossVolumesTheFileIsCopied) {
  const fs::path other_volume = L"Z:\\dev\\shm";
  std::error_code ec;
  if (!testing::running_under_wine() || !fs::is_directory(other_volume, ec)) {
    GTEST_SKIP() << "needs a second volume (under Wine: /dev/shm)";
  }
  const fs::path there = other_volume / root_.filename();
  fs::create_directories(there);
  put(root_ / L"a.pak", "data");
  const auto copied = make_native_platform()->hard_link_or_copy(root_ / L"a.pak", there / L"a.pak");
  EXPECT_TRUE(copied) << copied.error();
  EXPECT_EQ(slurp(there / L"a.pak"), "data");
  EXPECT_EQ(link_count(root_ / L"a.pak"), 1u) << "a copy, not a link";
  fs::remove_all(there, ec);
}

}  // namespace
}  // namespace tw::platform

namespace tw::platform {
namespace {

// Links the host made in a library folder (Wine 8 makes none itself, but shows the host's folder
// links as reparse points; a host link to a file it shows as the file itself, so none is used):
// `lib/planted` and `lib/planted.pak`, where a move would put a file, both lead to the folder
// `outside`. Run by ctest with TW_OWN_FOLDER_FIXTURE; skipped without it.
TEST(WindowsOwnFolder, HostLinksInTheFolderAreNeverFollowed) {
  const char* fixture = std::getenv("TW_OWN_FOLDER_FIXTURE");
  if (!fixture || !*fixture) GTEST_SKIP() << "needs links made by the host (TW_OWN_FOLDER_FIXTURE)";
  const fs::path base(std::string(fixture).starts_with("/") ? "Z:" + std::string(fixture) : std::string(fixture));
  const auto platform = make_native_platform();
  auto lib = platform->open_own_folder(base / L"lib");
  ASSERT_TRUE(lib) << lib.error();
  const auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  const auto entered = (*lib)->folder(L"planted", true);
  ASSERT_FALSE(entered);
  EXPECT_EQ(entered.error(), "planted is a link, not a folder");
  EXPECT_FALSE((*lib)->copy_new(base / L"lib" / L"source.pak", L"planted.pak")) << "never through the link";
  EXPECT_FALSE((*lib)->remove_link(L"source.pak")) << "a file is no link";
  EXPECT_EQ(read(base / L"lib" / L"source.pak"), "mod bytes");

  // Wine 8 cannot remove a folder link the host made (RemoveDirectoryW refuses it): there the
  // links stay, and so does what they lead to.
  const auto removed = (*lib)->remove_entry(L"planted.pak");
  if (removed) {
    const auto copied = (*lib)->copy_new(base / L"lib" / L"source.pak", L"planted.pak");
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(read(base / L"lib" / L"planted.pak"), "mod bytes");
  } else {
    EXPECT_TRUE(testing::running_under_wine()) << removed.error();
  }
  const auto unlinked = (*lib)->remove_link(L"planted");
  if (unlinked) {
    EXPECT_EQ(::GetFileAttributesW(win::long_path(base / L"lib" / L"planted").c_str()), INVALID_FILE_ATTRIBUTES);
  } else {
    EXPECT_TRUE(testing::running_under_wine()) << unlinked.error();
  }
  EXPECT_EQ(read(base / L"outside" / L"taxes.pdf"), "mine") << "what the links lead to is left alone";
  size_t outside = 0;
  for (const auto& e : fs::directory_iterator(base / L"outside")) outside += e.path().filename() == L"taxes.pdf" ? 1 : 100;
  EXPECT_EQ(outside, 1u);
}

}  // namespace
}  // namespace tw::platform
