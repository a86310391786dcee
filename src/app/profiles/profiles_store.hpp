// The profile store: named mod sets kept in "profiles.json" beside "config.json". Nothing is
// held in memory: every reader loads the file afresh and every change writes the whole list
// (through "profiles.json.tmp" and a rename, so a reader sees the old or the new file, never a
// part). A "profiles.json" that exists but cannot be read is kept aside as
// "profiles.json.bad-<UTC time>" before a write replaces it, so no profile is lost unseen.
// `ProfileStore` is the one writer of the file.
//
// Thread safety: any member may run on any thread, several at once. Writers come from the
// main thread (save, delete) and from tasks (a share code applied, a revert and its undo);
// each change is one read-change-write of the whole list under the store's lock, so two
// writers never undo each other. Readers take no lock and see the old or the new file.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"

namespace tw::platform {
class Platform;
}

namespace tw::app {

struct ProfileMod {
  std::string guid;                    // as stored; compared without letter case by its users
  std::string name;                    // display name, also names links of uninstalled mods
  std::optional<std::string> version;  // std::nullopt = whatever is installed (JSON null)
  bool operator==(const ProfileMod&) const = default;
};

struct Profile {
  std::string id;  // compared byte for byte
  std::string name;
  std::string description;
  std::vector<ProfileMod> mods;  // the user's order; activation follows it
  std::string extraParams;
  std::string createdAt;  // RFC 3339, or whatever form the caller sent
  std::string updatedAt;
  bool operator==(const Profile&) const = default;
};

// {"guid", "name", "version"}; version null when not pinned.
Json to_json(const ProfileMod& mod);
// {"id", "name", "description", "mods", "extraParams", "createdAt", "updatedAt"}.
Json to_json(const Profile& profile);
Json to_json(const std::vector<Profile>& profiles);

// Reads one record: `id`/`guid` and `name` required, the rest default when absent, unknown
// keys ignored, a wrong type (null included, except a mod's `version`) is an error naming it.
std::expected<ProfileMod, std::string> profile_mod_from_json(const Json& value);
std::expected<Profile, std::string> profile_from_json(const Json& value);

// The text of "profiles.json" as a list: one JSON array of profiles, strictly parsed
// (duplicate keys and trailing text are errors).
std::expected<std::vector<Profile>, std::string> parse_profiles(std::string_view text);

// The profile file and the lock its writers share. The path is asked of the platform at each
// use, as the configuration's is, so a data folder that appears or goes later is followed.
class ProfileStore {
 public:
  explicit ProfileStore(const platform::Platform& platform) : platform_(platform) {}
  ProfileStore(const ProfileStore&) = delete;
  ProfileStore& operator=(const ProfileStore&) = delete;

  // "profiles.json" in the launcher's data folder; nothing when the system has none.
  std::optional<std::filesystem::path> path() const;

  // Every stored profile, in file order. Never fails: a missing, unreadable or damaged file
  // reads as an empty list.
  std::vector<Profile> load() const;

  // Replaces the file with `profiles`. Errors:
  //   "No config directory available on this system."
  //   "Cannot create config dir ({error})"
  //   "Profiles serialize failed ({error})"
  //   "Cannot write profiles ({error})"
  //   "Cannot replace profiles ({error})"   the rename failed (the .tmp file stays), or an
  //                                         unreadable old file could not be kept aside
  std::expected<void, std::string> write(const std::vector<Profile>& profiles);

  // Gives `profile` its identity and time stamps, then inserts it (or replaces the first entry
  // with the same id, in place) and writes the file. A blank id (white space only) gets a fresh
  // UUID and createdAt = now; a kept id gets createdAt = now only when it was empty; updatedAt
  // is always now. Returns the whole list after the write, or the write's message.
  std::expected<std::vector<Profile>, std::string> upsert(Profile profile);

  // Removes every entry with exactly `id` and writes the file; returns the remaining list or
  // the write's message. The configuration is not touched here.
  std::expected<std::vector<Profile>, std::string> remove(std::string_view id);

 private:
  std::expected<void, std::string> write_locked(const std::vector<Profile>& profiles);

  const platform::Platform& platform_;
  std::mutex mu_;  // held across each read-change-write, and each whole write
};

// The first profile whose id equals `id` exactly.
std::optional<Profile> find_profile(const std::vector<Profile>& profiles, std::string_view id);

// --- identity and time ------------------------------------------------------------------------

// A random (version 4) UUID, lower-case and hyphenated (36 characters), from the system's
// cryptographic random source; an error text when that source fails.
std::expected<std::string, std::string> new_profile_id();

// `t` in UTC as RFC 3339 with the offset "+00:00" and as many fraction digits as needed:
// none for a whole second, else 3, 6 or 9 ("2026-06-03T21:04:00.123456700+00:00").
std::string format_rfc3339_utc(std::chrono::system_clock::time_point t);

}  // namespace tw::app
