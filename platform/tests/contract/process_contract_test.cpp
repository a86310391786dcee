// What a back end knows of this process: its environment, its executable and the process list.
#include <algorithm>

#include "contract.hpp"
#include "tw/testing/env_guard.hpp"

namespace tw::platform::contract {
namespace {

TEST(ProcessContract, EnvironmentVariablesAreReadAsTheyStandNow) {
  tw::test::EnvGuard env;
  env.set("TW_CONTRACT_PROBE", "on");
  EXPECT_EQ(environment_variable("TW_CONTRACT_PROBE"), "on");
  env.set("TW_CONTRACT_PROBE", "off again");
  EXPECT_EQ(environment_variable("TW_CONTRACT_PROBE"), "off again");
  env.unset("TW_CONTRACT_PROBE");
  EXPECT_EQ(environment_variable("TW_CONTRACT_PROBE"), std::nullopt);
}

TEST(ProcessContract, OwnExecutableIsAbsoluteAndInTheProcessList) {
  const auto platform = make_native_platform();
  const auto own = platform->executable_path();
  ASSERT_TRUE(own) << own.error();
  EXPECT_TRUE(own->is_absolute());
  EXPECT_TRUE(fs::is_regular_file(*own));
  EXPECT_TRUE(own->stem() == "tw_platform_tests" || own->stem() == "tw_platform_windows_tests") << *own;
  const auto own_name = own->filename().u8string();
  const auto names = platform->running_executable_names();
  const auto listed = [&](std::string_view name) { return std::ranges::find(names, name) != names.end(); };
  EXPECT_TRUE(listed(std::string(own_name.begin(), own_name.end())));
  EXPECT_FALSE(listed("twl-no-such-program.exe"));
}

}  // namespace
}  // namespace tw::platform::contract
