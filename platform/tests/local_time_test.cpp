// Platform::local_time: the real back end follows the system's zone (TZ here), the fake a set
// offset from UTC.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "temp_home.hpp"
#include "fake_platform.hpp"
#include "tw/platform/platform.hpp"

namespace tw::platform {
namespace {

using namespace std::chrono;
using LocalTime = Platform::LocalTime;

// 2025-01-31 21:05:09.750 UTC.
const system_clock::time_point kWhen = sys_days{2025y / January / 31} + 21h + 5min + 9s + 750ms;

struct Zone {
  const char* tz;  // POSIX TZ text: "UTC-3" is three hours east of UTC
  seconds offset;
  LocalTime expected;
};

const Zone kZones[] = {
    {"UTC0", seconds(0), {2025, 1, 31, 21, 5, 9}},
    {"UTC-3", hours(3), {2025, 2, 1, 0, 5, 9}},                  // into the next day and month
    {"UTC+10", -hours(10), {2025, 1, 31, 11, 5, 9}},
    {"UTC-5:30", hours(5) + minutes(30), {2025, 2, 1, 2, 35, 9}},
};

TEST(LocalTime, LinuxFollowsTheSystemZone) {
  const auto platform = make_native_platform();
  for (const Zone& z : kZones) {
    testing::EnvGuard env;
    env.set("TZ", z.tz);
    ::tzset();
    EXPECT_EQ(platform->local_time(kWhen), z.expected) << z.tz;
  }
  ::tzset();  // the guards put TZ back; let the C library see it again
}

TEST(LocalTime, FakeShiftsUtcByItsOffset) {
  FakePlatform fake;
  for (const Zone& z : kZones) {
    fake.utc_offset = z.offset;
    EXPECT_EQ(fake.local_time(kWhen), z.expected) << z.tz;
  }
  // Before 1970 the fields still come out right (whole seconds are floored, not truncated).
  fake.utc_offset = {};
  EXPECT_EQ(fake.local_time(sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms),
            (LocalTime{1969, 12, 31, 23, 59, 59}));
}

}  // namespace
}  // namespace tw::platform
