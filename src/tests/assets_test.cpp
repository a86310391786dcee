// The embedded asset table, built here from tests/fixtures/page exactly as the page is built
// into the executable: every file is found with its exact bytes and type, and request paths
// resolve to files, to the single-page fallback, or to nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "page/assets.hpp"
#include "page/mime_types.hpp"

namespace tw::page {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(TW_TESTDATA) / "page";

// Compares the embedded table with the folder in both directions, so a missing, extra or altered
// file fails the test.
TEST(AssetsTest, EveryFileOfTheFolderIsEmbeddedWithItsExactBytes) {
  std::map<std::string, std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(kFixture)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Keys get a leading slash and forward slashes on every platform, the form the table uses:
    // fonts/Body Face.woff2 becomes /fonts/Body Face.woff2. Binary mode above keeps line endings
    // unchanged.
    on_disk["/" + entry.path().lexically_relative(kFixture).generic_string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Guards against an empty or trimmed fixture folder, with which the comparisons below would
  // prove little.
  ASSERT_GE(on_disk.size(), 4u);
  // These two are the awkward cases: a file of zero bytes and a name with a space.
  ASSERT_TRUE(on_disk.contains("/empty.txt") && on_disk.contains("/fonts/Body Face.woff2"));

  std::map<std::string, std::string> embedded;
  std::string previous;
  for_each_asset([&](const Asset& asset) {
    // The strict comparison rejects duplicates as well as disorder, and starting from an empty
    // string lets the first path pass.
    EXPECT_LT(previous, asset.path) << "the table must stay sorted for the look-up";
    previous = std::string(asset.path);
    embedded[std::string(asset.path)] = std::string(asset.text());
  });
  EXPECT_EQ(embedded, on_disk);

  for (const auto& [path, bytes] : on_disk) {
    // The look-up takes the decoded name with its real space; percent-escapes are handled by
    // resolve_page_asset.
    const Asset* asset = find_asset(path);
    ASSERT_NE(asset, nullptr) << path;
    EXPECT_EQ(asset->text(), bytes) << path;
    EXPECT_EQ(asset->mime, mime_type_for(path)) << path;
  }
  EXPECT_EQ(find_asset("/nothing.js"), nullptr);
  EXPECT_EQ(find_asset("index.html"), nullptr);  // paths are absolute
  EXPECT_TRUE(page_embedded());
}

// The extension is matched without regard to case, as 0.CSS shows. A leading dot does not start an
// extension, and a dot in a folder name does not count, so /.hidden and /dir.v2/file get the
// generic type.
TEST(AssetsTest, MimeTypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/_app/immutable/entry/start.BxQ1.js", "text/javascript; charset=utf-8"},
      {"/_app/immutable/assets/0.CSS", "text/css; charset=utf-8"},
      {"/fonts/Inter-400.woff2", "font/woff2"},
      {"/fonts/Rajdhani-600.ttf", "font/ttf"},
      {"/TWlogo-small.png", "image/png"},
      {"/icons/x.svg", "image/svg+xml"},
      {"/.hidden", "application/octet-stream"},
      {"/version", "application/octet-stream"},
      {"/dir.v2/file", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases) EXPECT_EQ(mime_type_for(path), mime) << path;
}

// A path whose last segment has no extension is treated as a page route and gets index.html, while
// a missing file with an extension gets nothing. Dot segments are refused even when escaped
// (%2e%2e), as are backslashes, broken escapes, an escaped zero byte and paths without a leading
// slash.
TEST(AssetsTest, RequestPathsResolveToAFileTheSinglePageFallbackOrNothing) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "/index.html"},
      {"/servers", "/index.html"},
      {"/mods/5AB0C1D2E3F40516", "/index.html"},
      {"/fonts/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/_app/immutable/start.js", "/_app/immutable/start.js"},
      {"/fonts/Body%20Face.woff2", "/fonts/Body Face.woff2"},
      {"/_app/immutable/missing.js", std::nullopt},  // a missing file is not the page
      {"/favicon.ico", std::nullopt},
      {"/../index.html", std::nullopt},
      {"/%2e%2e/index.html", std::nullopt},
      {"/fonts/./Body%20Face.woff2", std::nullopt},
      {"/a\\b", std::nullopt},
      {"/bad%zzescape", std::nullopt},
      {"/cut%2", std::nullopt},
      {"/nul%00", std::nullopt},
      {"index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [path, expected] : cases) {
    const Asset* asset = resolve_page_asset(path);
    // A null asset is turned into an empty optional, so found and not-found cases share one
    // comparison.
    EXPECT_EQ(asset ? std::optional<std::string>(asset->path) : std::nullopt, expected) << path;
  }
  // Without an index.html, routes find nothing either.
  EXPECT_EQ(resolve_page_path("/servers", [](std::string_view) { return false; }), std::nullopt);
}

}  // namespace
}  // namespace tw::page
