// Temporary folders and whole-file helpers for the C++ tests, on Linux and Windows alike.
//
// Thread safety: each TempDir is its own folder; make_temp_dir may be called from any thread.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace tw::test {

namespace fs = std::filesystem;

// A new, empty folder under the system's temporary folder whose name starts with `stem`
// (UTF-8) and never collides with another's. It is not removed: see TempDir.
fs::path make_temp_dir(std::string_view stem = "tw-test");

// Removes `path` with everything in it, first giving back the owner's rights a test may have
// taken away (so a read-only fixture does not outlive its test). Quiet on failure.
void remove_tree(const fs::path& path);

// A folder of make_temp_dir, removed with everything in it when this ends.
class TempDir {
 public:
  explicit TempDir(std::string_view stem = "tw-test") : path_(make_temp_dir(stem)) {}
  ~TempDir() { remove_tree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Writes `bytes` to `path` (replacing it), making its folders first.
void write_file(const fs::path& path, std::string_view bytes);

// The whole file; empty when it cannot be read.
std::string read_file(const fs::path& path);

// A fresh folder per test in root_, removed afterwards.
class TempDirTest : public ::testing::Test {
 protected:
  explicit TempDirTest(std::string_view stem = "tw-test") : temp_(stem), root_(temp_.path()) {}

  static void put(const fs::path& path, std::string_view bytes) { write_file(path, bytes); }
  static std::string slurp(const fs::path& path) { return read_file(path); }

 private:
  TempDir temp_;

 protected:
  const fs::path root_;
};

}  // namespace tw::test
