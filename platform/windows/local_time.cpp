#include "local_time.hpp"

#include "win_util.hpp"

namespace tw::platform::win {
namespace {

Platform::LocalTime fields(const SYSTEMTIME& t) {
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

Platform::LocalTime utc_fields(std::chrono::system_clock::time_point when) {
  const auto seconds = std::chrono::floor<std::chrono::seconds>(when);
  const auto day = std::chrono::floor<std::chrono::days>(seconds);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss time(seconds - day);
  return {static_cast<int>(date.year()),         static_cast<int>(static_cast<unsigned>(date.month())),
          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(time.hours().count()),
          static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count())};
}

}  // namespace

Platform::LocalTime local_time(std::chrono::system_clock::time_point when) {
  // FILETIME counts 100 ns ticks from 1601-01-01 UTC.
  constexpr int64_t kEpochOffset = 116444736000000000LL;
  const int64_t ticks =
      std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(when.time_since_epoch())
          .count() +
      kEpochOffset;
  if (ticks < 0) return utc_fields(when);
  FILETIME file{static_cast<DWORD>(ticks & 0xFFFFFFFF), static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32)};
  SYSTEMTIME utc{}, local{};
  if (!::FileTimeToSystemTime(&file, &utc)) return utc_fields(when);
  if (!::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return fields(utc);
  return fields(local);
}

}  // namespace tw::platform::win
