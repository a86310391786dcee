// Profile activation: lays out <library>/profiles/<id>/addons with exactly one directory link
// per mod of the profile (a pinned version from the version cache, else the installed addon),
// fills the version cache with every installed version it lacks, and records the profile as
// the active one. Other links and empty folders there are removed; a file or a folder with
// content is the player's and stays. A link that already points where it should is left in
// place rather than made again. The folders below the library are opened without following
// links: one planted in their place refuses the activation ("{name} is a link, not a folder").
//
// Thread safety: activations may run on several task threads at once. They share only the
// version cache, whose snapshot passes run one at a time (SharedState::snapshot_mutex); the
// configuration lock is held only while setting the active id. Two activations of the same
// profile at once are not guarded against (the page never starts them).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/json.hpp"
#include "app/profiles/profiles_store.hpp"

namespace tw::app {

struct SharedState;

struct ActivationReport {
  std::string profileId;
  uint32_t linked = 0;
  uint32_t copied = 0;               // always 0: mods are linked, never copied in
  std::vector<ProfileMod> missing;   // as stored in the profile, in profile order
  std::vector<std::string> warnings; // snapshot failures first, then link failures
};

// {"profileId", "linked", "copied", "missing", "warnings"}, in that order.
Json to_json(const ActivationReport& report);

inline constexpr char kProfileNotFoundMessage[] = "Profile not found.";
inline constexpr char kNoLibraryMessage[] = "Set a mod library directory first (Settings → Library).";
inline constexpr char kUnsafeProfileIdMessage[] = "Profile id cannot be used as a folder name.";

// "<sanitised name>_<GUID>": every character of `name` other than an ASCII letter, digit or
// "-" becomes one "_" (per code point, so "é" gives one "_").
std::string fallback_link_name(std::string_view name, std::string_view upper_guid);

// Activates the profile with exactly `id`. Errors: kProfileNotFoundMessage, kNoLibraryMessage,
// kUnsafeProfileIdMessage (an id that is not one safe folder name), "Not enough free space in
// {library}: {needed} needed, {free} free" (a block per link and one more; checked before
// anything is changed, so a full disk leaves the profile folder as it was), "Cannot create
// profile addons dir ({error})", the configuration's poisoned-lock or write message (the links made
// stay). Per-mod problems are warnings in the report:
//   "Cache snapshot failed for {GUID} ({error})"   "Link failed for {name} ({error})"
std::expected<ActivationReport, std::string> activate_profile(SharedState& state, std::string_view id);

}  // namespace tw::app
