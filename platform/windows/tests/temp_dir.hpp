// A fresh folder under the system's temporary folder for each test, removed afterwards, and
// small file helpers. Names hold non-ASCII letters so every path goes through UTF-16 as it is.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../win_util.hpp"

namespace tw::platform::testing {

namespace fs = std::filesystem;

inline fs::path make_temp_dir(const fs::path& base) {
  static int counter = 0;
  const fs::path dir = base / (L"twl-\u00e9t\u00e9-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                               std::to_wstring(++counter));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = make_temp_dir(fs::temp_directory_path()); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  static void put(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary);
    out << bytes;
  }
  static std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

// Wine reports itself through an export of its ntdll that Windows lacks.
inline bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// The helper program built beside the tests.
inline fs::path helper_exe() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return fs::path(buffer).parent_path() / L"tw_platform_windows_helper.exe";
}

}  // namespace tw::platform::testing
