#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tw/core/tar.hpp"

namespace tw::core::tar {
namespace {

std::vector<uint8_t> fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(TW_CORE_TESTDATA) / "tar" / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Seen {
  std::map<std::string, std::string> files;  // path -> content
  std::map<std::string, std::string> links;  // path -> target
  std::vector<std::string> folders;
  std::map<std::string, uint32_t> modes;
};

// Reads `bytes` in pieces of `piece` bytes.
std::expected<Seen, std::string> read(const std::vector<uint8_t>& bytes, size_t piece, Limits limits = {}) {
  Seen seen;
  std::string current;
  ZstdTarReader reader({.begin =
                            [&](const Entry& e) -> std::expected<void, std::string> {
                              current = e.path;
                              seen.modes[e.path] = e.mode;
                              if (e.kind == Entry::Kind::file) seen.files[e.path];
                              if (e.kind == Entry::Kind::symlink) seen.links[e.path] = e.link_target;
                              if (e.kind == Entry::Kind::directory) seen.folders.push_back(e.path);
                              return {};
                            },
                        .data =
                            [&](std::span<const uint8_t> d) -> std::expected<void, std::string> {
                              seen.files[current].append(d.begin(), d.end());
                              return {};
                            },
                        .end = []() -> std::expected<void, std::string> { return {}; }},
                       limits);
  for (size_t at = 0; at < bytes.size(); at += piece) {
    const size_t n = std::min(piece, bytes.size() - at);
    if (auto fed = reader.feed(std::span(bytes).subspan(at, n)); !fed) return std::unexpected(fed.error());
  }
  if (auto done = reader.finish(); !done) return std::unexpected(done.error());
  return seen;
}

TEST(ZstdTar, ReadsFilesFoldersLinksAndLongNamesInAnyPieces) {
  const std::string long_name = "twlauncher/" + std::string(60, 'd') + "/" + std::string(70, 'n') + ".txt";
  for (const char* name : {"gnu.tar.zst", "pax.tar.zst"}) {
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{4096}}) {
      SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
      auto seen = read(fixture(name), piece);
      ASSERT_TRUE(seen) << seen.error();
      EXPECT_EQ(seen->files["twlauncher/bin/file.txt"], "hello");
      EXPECT_EQ(seen->modes["twlauncher/bin/file.txt"], 0755u);
      EXPECT_EQ(seen->files[long_name], "long");
      EXPECT_EQ(seen->links["twlauncher/bin/link"], "file.txt");
      EXPECT_NE(std::find(seen->folders.begin(), seen->folders.end(), "twlauncher/bin"), seen->folders.end());
    }
  }
}

TEST(ZstdTar, RefusesCutDamagedForeignAndOversizedArchives) {
  const auto whole = fixture("gnu.tar.zst");
  for (const size_t keep : {size_t{0}, size_t{10}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    auto cut = read(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep)), 64);
    ASSERT_FALSE(cut);
    EXPECT_TRUE(cut.error().starts_with("Malformed archive (")) << cut.error();
  }
  auto flipped = whole;
  flipped[flipped.size() / 2] ^= 0x55;
  EXPECT_FALSE(read(flipped, 64));
  EXPECT_FALSE(read(std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0}, 64));

  auto hard = read(fixture("hardlink.tar.zst"), 64);
  ASSERT_FALSE(hard);
  EXPECT_NE(hard.error().find("type '1'"), std::string::npos) << hard.error();

  auto big = read(whole, 64, Limits{.max_total = 4, .max_entries = 100});
  ASSERT_FALSE(big);
  EXPECT_NE(big.error().find("bytes unpacked"), std::string::npos) << big.error();
  EXPECT_FALSE(read(whole, 64, Limits{.max_total = 1 << 20, .max_entries = 2}));
}

}  // namespace
}  // namespace tw::core::tar
