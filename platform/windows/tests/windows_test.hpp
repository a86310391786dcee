// Helpers of the Windows back end's own tests: a fresh folder per test whose name holds
// non-ASCII letters (so every path goes through UTF-16 as it is), the Wine check, and the
// helper program built beside the tests.
#pragma once

#include <filesystem>

#include "../win_util.hpp"
#include "contract.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::platform::testing {

namespace fs = std::filesystem;
using contract::running_under_wine;

class TempDirTest : public tw::test::TempDirTest {
 protected:
  TempDirTest() : tw::test::TempDirTest("twl-\xc3\xa9t\xc3\xa9") {}
};

// The helper program built beside the tests.
inline fs::path helper_exe() {
  std::wstring buffer(32768, L'\0');
  buffer.resize(::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
  return fs::path(buffer).parent_path() / L"tw_platform_windows_helper.exe";
}

}  // namespace tw::platform::testing
