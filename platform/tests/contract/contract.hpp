// The platform contract: behaviour every back end of Platform shows, written once and run
// against the back end of each build (natively on Linux, under Wine for Windows). Cases a host
// cannot show skip by name, never silently.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tw/platform/platform.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::platform::contract {

namespace fs = std::filesystem;

// True when this Windows program runs under Wine (always false on Linux).
bool running_under_wine();

// A path from UTF-8 text on every system.
inline fs::path u8(std::string_view text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// A fresh folder per test, its name not plain ASCII so that every path crosses the back end's
// text conversions, and the native back end.
class ContractTest : public tw::test::TempDirTest {
 protected:
  ContractTest() : TempDirTest("tw-contract-\xc3\xa9t\xc3\xa9") {}
  std::unique_ptr<Platform> platform_ = make_native_platform();
};

}  // namespace tw::platform::contract
