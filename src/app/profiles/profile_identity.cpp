// New profile ids (random UUIDs) and the RFC 3339 time stamps of the profile store.
#include <array>
#include <cstdint>
#include <cstdio>

#include "app/profiles/profiles_store.hpp"
#include "tw/core/digest.hpp"

namespace tw::app {

std::expected<std::string, std::string> new_profile_id() {
  std::array<unsigned char, 16> b{};
  if (auto filled = core::random_bytes(b); !filled) return std::unexpected(std::move(filled.error()));
  // RFC 9562 section 5.4: version 4 in the high nibble of octet 6, variant 10 in octet 8.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(36);
  for (size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
    id.push_back(kHex[b[i] >> 4]);
    id.push_back(kHex[b[i] & 0x0F]);
  }
  return id;
}

std::string format_rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns_total = time_point_cast<nanoseconds>(t);
  const auto day = floor<days>(ns_total);
  const year_month_day ymd{day};
  const hh_mm_ss hms{ns_total - day};
  const auto ns = static_cast<long long>(hms.subseconds().count());

  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                        static_cast<int>(hms.seconds().count()));
  std::string out(text, static_cast<size_t>(n));
  // Only as many fraction digits as the value needs, in groups of three.
  if (ns != 0) {
    if (ns % 1'000'000 == 0) {
      n = std::snprintf(text, sizeof text, ".%03lld", ns / 1'000'000);
    } else if (ns % 1'000 == 0) {
      n = std::snprintf(text, sizeof text, ".%06lld", ns / 1'000);
    } else {
      n = std::snprintf(text, sizeof text, ".%09lld", ns);
    }
    out.append(text, static_cast<size_t>(n));
  }
  out += "+00:00";
  return out;
}

}  // namespace tw::app
