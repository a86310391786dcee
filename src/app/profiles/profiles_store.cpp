/*
 * Turns profiles into JSON and back, and loads and replaces the list on disk. Parsing goes
 * downwards: parse_profiles hands each element to profile_from_json, which hands each mod to
 * profile_mod_from_json, and the first error ends the whole parse. upsert and remove take the
 * lock, load the list, change it and pass it to write_locked. Because load turns a damaged file
 * into an empty list, write_locked has to move such a file aside before its rename, or the old
 * bytes would be lost.
 */
#include "app/profiles/profiles_store.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/io/file_bytes.hpp"
#include "app/io/rename_into_place.hpp"
#include "tw/platform/platform.hpp"
#include "tw/core/strict_json.hpp"
#include "tw/core/unicode_space.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace {

namespace fs = std::filesystem;
namespace sj = tw::core::json;

constexpr char kFileName[] = "profiles.json";

// Each level adds its own position, innermost first: a bad second mod in the first profile ends in
// "in `mods[1]` in `profiles[0]`".
std::string with_index(std::string error, std::string_view array, size_t index) {
  return error + " in `" + std::string(array) + "[" + std::to_string(index) + "]`";
}

// The name of the keep-aside copy: "profiles.json.bad-" and the UTC time in the basic RFC 3339
// form (no colons, so the name is valid on every file system), numbered when taken.
fs::path bad_copy_path(const fs::path& file) {
  const auto now = std::chrono::system_clock::now();
  // Flooring to whole seconds keeps a fraction out of the name. "2026-06-03T21:04:00+00:00" loses
  // its hyphens and colons, is cut at the "+" of the offset, which the formatter always writes,
  // and gets a "Z".
  std::string stamp = format_rfc3339_utc(std::chrono::floor<std::chrono::seconds>(now));
  std::erase(stamp, '-');
  std::erase(stamp, ':');
  stamp = stamp.substr(0, stamp.find('+')) + "Z";  // "20260603T210400Z"
  const fs::path base = file.parent_path() / core::path_from_utf8(core::path_text(file.filename()) + ".bad-" + stamp);
  fs::path candidate = base;
  // A second copy within the same second ends in "-2", the next in "-3". symlink_status does not
  // follow links, so a dangling link also counts as a taken name.
  for (int n = 2;; ++n) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    candidate = core::path_from_utf8(core::path_text(base) + "-" + std::to_string(n));
  }
}

// A file that exists and does not read as a profile list is renamed aside so that the write
// about to replace it loses nothing. An absent file, or one that reads, needs nothing.
std::expected<void, std::string> keep_unreadable_aside(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::exists(status)) return {};
  // A failed read and a failed parse both go on to the rename; they are the same cases in which
  // load answers with an empty list.
  if (const auto text = read_file_bytes(file); text && parse_profiles(*text)) return {};
  fs::rename(file, bad_copy_path(file), ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

}  // namespace

Json to_json(const ProfileMod& mod) {
  Json j = Json::object();
  j["guid"] = mod.guid;
  j["name"] = mod.name;
  j["version"] = mod.version ? Json(*mod.version) : Json(nullptr);
  return j;
}

Json to_json(const Profile& p) {
  Json mods = Json::array();
  for (const auto& m : p.mods) mods.push_back(to_json(m));
  Json j = Json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["description"] = p.description;
  j["mods"] = std::move(mods);
  j["extraParams"] = p.extraParams;
  j["createdAt"] = p.createdAt;
  j["updatedAt"] = p.updatedAt;
  return j;
}

Json to_json(const std::vector<Profile>& profiles) {
  Json out = Json::array();
  for (const auto& p : profiles) out.push_back(to_json(p));
  return out;
}

std::expected<ProfileMod, std::string> profile_mod_from_json(const Json& value) {
  if (!value.is_object()) return std::unexpected("invalid type: " + sj::kind_name(value) + ", expected a mod object");
  const sj::ObjectReader r(value);
  ProfileMod mod;
  auto guid = r.string_value("guid", true);
  if (!guid) return std::unexpected(guid.error());
  auto name = r.string_value("name", true);
  if (!name) return std::unexpected(name.error());
  auto version = r.nullable_string("version");
  if (!version) return std::unexpected(version.error());
  mod.guid = std::move(*guid);
  mod.name = std::move(*name);
  mod.version = std::move(*version);
  return mod;
}

std::expected<Profile, std::string> profile_from_json(const Json& value) {
  if (!value.is_object()) {
    return std::unexpected("invalid type: " + sj::kind_name(value) + ", expected a profile object");
  }
  const sj::ObjectReader r(value);
  Profile p;
  // Pairs each text key with the member it fills, so one loop checks them all in this order and
  // the first bad key is the one reported.
  const std::pair<const char*, std::string*> strings[] = {
      {"id", &p.id},           {"name", &p.name},           {"description", &p.description},
      {"extraParams", &p.extraParams}, {"createdAt", &p.createdAt}, {"updatedAt", &p.updatedAt}};
  for (const auto& [key, field] : strings) {
    // The string_view makes this a comparison of characters; comparing the bare pointers would
    // compare addresses.
    const bool required = std::string_view(key) == "id" || std::string_view(key) == "name";
    auto v = r.string_value(key, required);
    if (!v) return std::unexpected(v.error());
    *field = std::move(*v);
  }
  auto mods = r.array("mods");
  if (!mods) return std::unexpected(mods.error());
  // Without a "mods" key there is nothing to walk and the profile keeps its empty list.
  if (*mods) {
    for (size_t i = 0; i < (*mods)->size(); ++i) {
      auto mod = profile_mod_from_json((**mods)[i]);
      if (!mod) return std::unexpected(with_index(mod.error(), "mods", i));
      p.mods.push_back(std::move(*mod));
    }
  }
  return p;
}

std::expected<std::vector<Profile>, std::string> parse_profiles(std::string_view text) {
  auto doc = sj::parse_strict(text);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_array()) return std::unexpected("invalid type: " + sj::kind_name(*doc) + ", expected an array");
  std::vector<Profile> out;
  out.reserve(doc->size());
  for (size_t i = 0; i < doc->size(); ++i) {
    auto p = profile_from_json((*doc)[i]);
    if (!p) return std::unexpected(with_index(p.error(), "profiles", i));
    out.push_back(std::move(*p));
  }
  return out;
}

std::optional<fs::path> ProfileStore::path() const {
  auto dir = platform_.config_dir();
  if (!dir) return std::nullopt;
  return *dir / kFileName;
}

// Takes no lock, which lets upsert and remove call it while they hold the non-recursive mu_. A
// caller cannot tell a damaged file from an empty list.
std::vector<Profile> ProfileStore::load() const {
  const auto file = path();
  if (!file) return {};
  const auto text = read_file_bytes(*file);
  if (!text) return {};
  auto profiles = parse_profiles(*text);
  if (!profiles) return {};
  return std::move(*profiles);
}

// Returns a copy, so the result stays valid when `profiles` is a temporary, as in
// find_profile(load(), id).
std::optional<Profile> find_profile(const std::vector<Profile>& profiles, std::string_view id) {
  const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == id; });
  if (it == profiles.end()) return std::nullopt;
  return *it;
}

std::expected<void, std::string> ProfileStore::write(const std::vector<Profile>& profiles) {
  std::lock_guard lock(mu_);
  return write_locked(profiles);
}

// The caller must hold mu_: the temporary has one fixed name, so two writers at once would write
// into the same file.
std::expected<void, std::string> ProfileStore::write_locked(const std::vector<Profile>& profiles) {
  const auto file = path();
  if (!file) return std::unexpected("No config directory available on this system.");
  std::error_code ec;
  fs::create_directories(file->parent_path(), ec);
  if (ec) return std::unexpected("Cannot create config dir (" + ec.message() + ")");

  std::string text;
  // The whole text is built in memory before a file is written, so an exception here leaves the
  // stored list as it was.
  try {
    text = to_json(profiles).dump(2) + "\n";
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Profiles serialize failed (") + e.what() + ")");
  }

  const fs::path tmp = file->string() + ".tmp";
  if (auto written = write_temp_file(platform_, tmp, text); !written) {
    return std::unexpected("Cannot write profiles (" + written.error() + ")");
  }
  // Runs only once the new content is complete in the temporary, so a failed write leaves even a
  // damaged file where it is. If the damaged file cannot be moved, the temporary is removed and
  // the old file stays.
  if (auto kept = keep_unreadable_aside(*file); !kept) {
    std::error_code ignored;
    fs::remove(tmp, ignored);
    return std::unexpected("Cannot replace profiles (" + kept.error() + ")");
  }
  if (auto replaced = rename_into_place(platform_, tmp, *file); !replaced) {
    return std::unexpected("Cannot replace profiles (" + replaced.error() + ")");
  }
  return {};
}

std::expected<std::vector<Profile>, std::string> ProfileStore::upsert(Profile profile) {
  // One reading of the clock for every stamp this call writes.
  const std::string now = format_rfc3339_utc(std::chrono::system_clock::now());
  // The trim only decides whether the id is blank; an id with other characters is stored
  // untrimmed.
  if (core::trim_unicode_space(profile.id).empty()) {
    auto id = new_profile_id();
    if (!id) return std::unexpected("Cannot create a profile id (" + id.error() + ")");
    profile.id = std::move(*id);
    profile.createdAt = now;
  } else if (profile.createdAt.empty()) {
    profile.createdAt = now;
  }
  profile.updatedAt = now;

  // Loading and writing share one lock. Otherwise two calls could both load the old list, and the
  // later write would drop the earlier one's profile.
  std::lock_guard lock(mu_);
  auto profiles = load();
  const auto same = std::find_if(profiles.begin(), profiles.end(), [&](const Profile& p) { return p.id == profile.id; });
  if (same != profiles.end()) {
    *same = std::move(profile);
  } else {
    profiles.push_back(std::move(profile));
  }
  // On failure the changed list is simply dropped; with nothing held in memory, there is no state
  // to roll back.
  if (auto written = write_locked(profiles); !written) return std::unexpected(written.error());
  return profiles;
}

std::expected<std::vector<Profile>, std::string> ProfileStore::remove(std::string_view id) {
  std::lock_guard lock(mu_);
  auto profiles = load();
  // An id that matches nothing is no error: the unchanged list is still written and returned, and
  // a damaged file is moved aside here too.
  std::erase_if(profiles, [&](const Profile& p) { return p.id == id; });
  if (auto written = write_locked(profiles); !written) return std::unexpected(written.error());
  return profiles;
}

}  // namespace tw::app
