#pragma once

#include <chrono>

#include "tw/platform/platform.hpp"

namespace tw::platform::win {

// `when` on the player's wall clock through SystemTimeToTzSpecificLocalTime (the zone's rules
// for that date, daylight saving included); UTC when the system cannot convert.
Platform::LocalTime local_time(std::chrono::system_clock::time_point when);

}  // namespace tw::platform::win
