// The ZIP writer, read back with the independent `unzip` tool (Info-ZIP). Built twice: against
// libzip in the application's tests and against the zlib writer of builds without libzip.
#include "app/diagnostics/zip_writer.hpp"

#include <gtest/gtest.h>

#include <random>

#include "tw/testing/temp_dir.hpp"
#include "tw/platform/platform.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;

platform::ProcessOutput unzip(const std::vector<std::string>& args) {
  auto out = platform::make_native_platform()->run_captured("unzip", args);
  EXPECT_TRUE(out) << (out ? "" : out.error());
  return out ? *out : platform::ProcessOutput{-1, "", ""};
}

std::vector<std::string> names_in(const fs::path& zip) {
  const std::string listing = unzip({"-Z1", zip.string()}).out;
  std::vector<std::string> names;
  size_t start = 0;
  for (size_t lf; (lf = listing.find('\n', start)) != std::string::npos; start = lf + 1) {
    names.push_back(listing.substr(start, lf - start));
  }
  return names;
}

TEST(ZipWriter, EntriesReadBackWithTheirNamesBytesAndFixedAttributes) {
  test::TempDir tmp;
  const auto path = tmp.path() / "out.zip";
  std::string binary(300 * 1024, '\0');
  std::mt19937 rng(7);
  for (char& c : binary) c = static_cast<char>(rng());
  const std::string text = "line\n" + std::string(5000, 'x') + "\n";

  auto writer = ZipWriter::create(path);
  ASSERT_TRUE(writer) << writer.error();
  ASSERT_TRUE(writer->add("a.txt", text));
  ASSERT_TRUE(writer->add("folder/b.bin", binary));
  ASSERT_TRUE(writer->add("folder/empty", ""));
  ASSERT_TRUE(writer->add("ünïcödé.txt", "u"));
  ASSERT_TRUE(writer->finish());
  EXPECT_FALSE(writer->finish()) << "a finished writer does nothing more";
  EXPECT_FALSE(writer->add("late", "x"));

  EXPECT_EQ(names_in(path), (std::vector<std::string>{"a.txt", "folder/b.bin", "folder/empty", "ünïcödé.txt"}));
  EXPECT_EQ(unzip({"-p", path.string(), "a.txt"}).out, text);
  EXPECT_EQ(unzip({"-p", path.string(), "folder/b.bin"}).out, binary);
  EXPECT_EQ(unzip({"-p", path.string(), "folder/empty"}).out, "");
  EXPECT_EQ(unzip({"-tq", path.string()}).exit_code, 0);
  const auto listing = unzip({"-Z", "-l", "-T", path.string()});
  size_t entries = 0;
  for (size_t at = listing.out.find("-rw-r--r--"); at != std::string::npos; at = listing.out.find("-rw-r--r--", at + 1)) {
    const std::string line = listing.out.substr(at, listing.out.find('\n', at) - at);
    EXPECT_NE(line.find(" unx "), std::string::npos) << line;
    EXPECT_NE(line.find(" 19800101.000000 "), std::string::npos) << line;
    EXPECT_NE(line.find(" defN "), std::string::npos) << line << " (DEFLATE at the normal level)";
    ++entries;
  }
  EXPECT_EQ(entries, 4u) << listing.out;
}

TEST(ZipWriter, AnUnwritableFolderFailsAtCreate) {
  test::TempDir tmp;
  EXPECT_FALSE(ZipWriter::create(tmp.path() / "missing" / "out.zip"));
}

}  // namespace
}  // namespace tw::app
