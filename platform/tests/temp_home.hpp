// A temporary home folder per test for the Linux back end, which finds its folders through
// HOME and XDG_*: those are pointed into the test's folder and put back afterwards.
#pragma once

#include <filesystem>

#include "tw/testing/env_guard.hpp"
#include "tw/testing/temp_dir.hpp"

namespace tw::platform::testing {

namespace fs = std::filesystem;
using tw::test::EnvGuard;

class TempHomeTest : public tw::test::TempDirTest {
 protected:
  TempHomeTest() : TempDirTest("tw-platform") {
    fs::create_directories(home_);
    env_.set("HOME", home_.string());
    env_.unset("XDG_CONFIG_HOME");
  }

  const fs::path home_ = root_ / "home";
  EnvGuard env_;
};

}  // namespace tw::platform::testing
