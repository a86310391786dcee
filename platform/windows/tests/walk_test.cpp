// Tree walks as Windows has them: links (junctions, directory symbolic links) are never followed,
// and a path past MAX_PATH is listed, read and hashed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "../dir_listing_rule.hpp"
#include "../links.hpp"
#include "tw/core/digest.hpp"
#include "tw/platform/data_file.hpp"
#include "tw/platform/dir_listing.hpp"
#include "tw/platform/durable_files.hpp"
#include "windows_test.hpp"

namespace tw::platform {
namespace {

using testing::TempDirTest;
namespace fs = std::filesystem;

// Wine 8 makes no reparse points, so the rule for the kinds it cannot make is shown on the
// values Windows gives for them.
TEST(WindowsWalkRule, EntryKindFromAttributesAndReparseTag) {
  constexpr DWORD dir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD reparse = FILE_ATTRIBUTE_REPARSE_POINT;
  const struct {
    DWORD attributes;
    DWORD tag;
    EntryKind kind;
  } cases[] = {
      {dir | reparse, IO_REPARSE_TAG_MOUNT_POINT, EntryKind::link},        // junction
      {dir | reparse, IO_REPARSE_TAG_SYMLINK, EntryKind::link},            // directory symbolic link
      {reparse | FILE_ATTRIBUTE_ARCHIVE, IO_REPARSE_TAG_SYMLINK, EntryKind::link},  // file symbolic link
      {dir | reparse, 0, EntryKind::link},  // no tag given (Wine, for the host's links): not followed
      {dir | reparse, static_cast<DWORD>(IO_REPARSE_TAG_CLOUD), EntryKind::directory},  // synced folder
      {reparse | FILE_ATTRIBUTE_ARCHIVE, static_cast<DWORD>(IO_REPARSE_TAG_DEDUP), EntryKind::file},
      {dir, 0, EntryKind::directory},
      {FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0, EntryKind::file},
      {FILE_ATTRIBUTE_NORMAL, 0, EntryKind::file},
      {FILE_ATTRIBUTE_DEVICE, 0, EntryKind::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::entry_kind(c.attributes, c.tag), c.kind) << std::hex << c.attributes << " tag " << c.tag;
  }
}

TEST(WindowsWalkRule, LongPathsTakeTheExtendedForm) {
  const std::wstring long_name(250, L'x');
  const struct {
    std::wstring given;
    std::wstring win32;
  } cases[] = {
      {L"C:/games/addons/../mods", L"C:\\games\\mods"},  // short: normalised, no prefix
      {L"C:/games/" + long_name + L"/../" + long_name, L"\\\\?\\C:\\games\\" + long_name},
      {L"\\\\server\\share\\" + long_name, L"\\\\?\\UNC\\server\\share\\" + long_name},
      {L"\\\\?\\C:\\kept/as..\\given", L"\\\\?\\C:\\kept/as..\\given"},
      {L"\\\\.\\pipe\\name", L"\\\\.\\pipe\\name"},
  };
  for (const auto& c : cases) EXPECT_EQ(win::long_path(c.given), c.win32) << win::narrow(c.given);
}

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

core::Manifest manifest_of(std::string_view bytes) {
  core::Sha512 digest;
  digest.update(bytes_of(bytes));
  return core::Manifest{.version = 1, .size = bytes.size(), .sha512 = core::to_hex(digest.finish())};
}

bool is_there(const fs::path& path) { return ::GetFileAttributesW(win::long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A directory link at `link` to `target` as this system allows: a junction, else a directory
// symbolic link. False when neither appears (Wine 8 refuses the junction and reports a symbolic
// link made that is not there).
bool make_dir_link(const fs::path& target, const fs::path& link) {
  if (win::make_junction(target, link) && is_there(link)) return true;
  return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && is_there(link);
}

// The fixture: `tree` holds `dirlink`, a directory link to `outside` (which holds secret.pak),
// and data.pak at the end of a chain of folders past 300 characters. Run by ctest with
// TW_WALK_FIXTURE, the link is one the host made (Wine shows it as a reparse point without a
// tag); otherwise the test makes its own, and skips the link half where it cannot.
class WindowsWalk : public TempDirTest {};

TEST_F(WindowsWalk, LinksAreNotFollowedAndLongPathsAreReadAndHashed) {
  fs::path base = root_;
  bool have_link = false;
  if (const char* fixture = std::getenv("TW_WALK_FIXTURE"); fixture && *fixture) {
    base = fs::path(std::string(fixture).starts_with("/") ? "Z:" + std::string(fixture) : std::string(fixture));
    have_link = true;
  }
  const fs::path tree = base / L"tree";
  const fs::path outside = base / L"outside";
  if (!have_link) {
    fs::create_directories(outside);
    ASSERT_TRUE(write_file_synced(outside / L"secret.pak", "not ours"));
    fs::create_directories(tree);
    have_link = make_dir_link(outside, tree / L"dirlink");
  }
  ASSERT_TRUE(is_there(outside / L"secret.pak"));

  fs::path deep = tree;
  for (wchar_t part = L'a'; part <= L'e'; ++part) {
    deep /= std::wstring(60, part);
    ASSERT_TRUE(::CreateDirectoryW(win::long_path(deep).c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS)
        << win::last_error_text();
  }
  const fs::path data = deep / L"data.pak";
  ASSERT_GT(data.native().size(), 300u);
  const std::string bytes(100 * 1024 + 7, 'x');
  ASSERT_TRUE(write_file_synced(data, bytes));

  // The walk: descend into folders only, hash every file against its manifest.
  std::set<fs::path> files, links;
  std::vector<fs::path> pending{tree};
  while (!pending.empty()) {
    const fs::path dir = pending.back();
    pending.pop_back();
    const auto entries = list_dir(dir);
    ASSERT_TRUE(entries) << win::display(dir) << ": " << entries.error();
    for (const DirEntry& e : *entries) {
      if (e.kind == EntryKind::directory) pending.push_back(e.path);
      if (e.kind == EntryKind::file) files.insert(e.path);
      if (e.kind == EntryKind::link) links.insert(e.path);
    }
  }
  EXPECT_EQ(files, std::set<fs::path>{data});
  if (have_link) {
    EXPECT_EQ(links, std::set<fs::path>{tree / L"dirlink"});
  }

  const auto good = check_manifest_file(data, manifest_of(bytes));
  ASSERT_TRUE(good) << good.error().message();
  EXPECT_EQ(good->kind, core::FileCheck::Kind::Ok);
  std::string other = bytes;
  other.back() = 'y';  // same size: only the digest can tell
  const auto bad = check_manifest_file(data, manifest_of(other));
  ASSERT_TRUE(bad) << bad.error().message();
  EXPECT_EQ(bad->kind, core::FileCheck::Kind::Sha512Mismatch);

  // Removing the tree takes the link itself, never what it leads to. Wine 8 cannot remove a
  // link the host made (RemoveDirectoryW and DeleteFileW both refuse it): there only the link
  // stays, and the removal says so.
  const auto removed = remove_tree(tree);
  EXPECT_TRUE(is_there(outside / L"secret.pak"));
  EXPECT_FALSE(is_there(tree / L"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"));
  if (removed) {
    EXPECT_FALSE(is_there(tree));
  } else {
    EXPECT_TRUE(testing::running_under_wine()) << removed.error();
    const auto left = list_dir(tree);
    ASSERT_TRUE(left);
    ASSERT_EQ(left->size(), 1u);
    EXPECT_EQ(left->front().path, tree / L"dirlink");
  }

  if (!have_link) GTEST_SKIP() << "no directory link can be made here; the long path was walked, read and hashed";
}

}  // namespace
}  // namespace tw::platform
