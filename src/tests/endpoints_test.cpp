#include <gtest/gtest.h>

#include <map>

#include "app/config/endpoints.hpp"

namespace tw::app {
namespace {

TEST(EndpointsTest, EnvironmentNamesOtherHostsAndLeavesTheRestAlone) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string battlemetrics, workshop;
  };
  const Endpoints real;
  const Case cases[] = {
      {{}, real.battlemetrics, real.workshop},
      {{{"TW_BATTLEMETRICS_URL", "http://127.0.0.1:4000//"}}, "http://127.0.0.1:4000", real.workshop},
      {{{"TW_WORKSHOP_URL", "http://127.0.0.1:5000"}, {"TW_BATTLEMETRICS_URL", ""}}, real.battlemetrics,
       "http://127.0.0.1:5000"},
  };
  for (const Case& c : cases) {
    const Endpoints got = with_environment_overrides({}, [&c](std::string_view name) -> std::optional<std::string> {
      const auto it = c.environment.find(std::string(name));
      return it == c.environment.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    EXPECT_EQ(got.battlemetrics, c.battlemetrics);
    EXPECT_EQ(got.workshop, c.workshop);
    EXPECT_TRUE(got.update_endpoint.empty()) << "the update endpoint is a build setting, not the environment's";
  }
}

TEST(EndpointsTest, DirectoryLimitsFromTheEnvironment) {
  auto from = [](const char* text) {
    return with_environment_overrides({}, [text](std::string_view name) -> std::optional<std::string> {
      if (name == "TW_DIRECTORY_LIMITS") return std::string(text);
      return std::nullopt;
    }).directory_limits;
  };
  EXPECT_EQ(from("1000/100000"), (DirectoryLimits{1000, 100000}));
  EXPECT_EQ(from("2/6"), (DirectoryLimits{2, 6}));
  for (const char* bad : {"", "15", "0/60", "15/0", "15/60/1", "-1/60", "a/b", " 15/60"}) {
    EXPECT_EQ(from(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(Endpoints{}.directory_limits, std::nullopt) << "the public directory's limits by default";
}

}  // namespace
}  // namespace tw::app
