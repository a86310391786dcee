// The update endpoint's reply and version numbers.
//
// The reply is one JSON object:
//   {
//     "version": "0.1.3",                       required; numbers separated by dots
//     "notes": "…" | null,                     optional release notes
//     "date": "2026-12-01T10:00:00Z" | null,   optional release date, passed on as written
//     "platforms": {                            required; one entry per build
//       "linux-x86_64": { "url": "https://…", "signature": "<text of the .minisig file>" }
//     }
//   }
// Duplicate keys and members of the wrong type are errors; unknown members are ignored.
//
// Pure functions; safe on any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core::update {

// A version as numbers, part by part: "1.10.0" is newer than "1.9.3", and "1.2" equals "1.2.0".
struct Version {
  std::vector<uint32_t> parts;
  std::string text;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// One to four parts of at most nine digits each, separated by single dots; nothing else.
std::expected<Version, std::string> parse_version(std::string_view text);

struct PlatformBuild {
  std::string url;
  std::string signature;
};

struct Release {
  Version version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::map<std::string, PlatformBuild, std::less<>> platforms;
};

// Errors read "… (missing field `version` at line 1 column 1)"-like, without a lead: the
// caller adds one.
std::expected<Release, std::string> parse_release(std::string_view text);

}  // namespace tw::core::update
