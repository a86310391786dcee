// verify_mod and repair_mod.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "app/file_bytes.hpp"
#include "app/inventory.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"
#include "tw/core/manifest.hpp"
#include "tw/platform/data_file.hpp"
#include "tw/core/utf8.hpp"

namespace tw::commands {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kManifestSuffix = "_manifest.json";

// "data.pak_2_manifest.json" and "data.pak_manifest.json" both describe "data.pak"; the cut
// at the last underscore applies to every name ("my_mod.pak_manifest.json" describes "my").
std::string target_of(std::string_view manifest_name) {
  std::string_view stem = manifest_name.substr(0, manifest_name.size() - kManifestSuffix.size());
  if (const auto cut = stem.rfind('_'); cut != std::string_view::npos) stem = stem.substr(0, cut);
  return std::string(stem);
}

std::string problem_line(const std::string& target, const core::FileCheck& check) {
  switch (check.kind) {
    case core::FileCheck::Kind::Missing:
      return target + " (missing)";
    case core::FileCheck::Kind::SizeMismatch:
      return target + " (size " + std::to_string(check.actual) + ", expected " + std::to_string(check.expected) + ")";
    case core::FileCheck::Kind::Sha512Mismatch:
      return target + " (sha512 mismatch)";
    case core::FileCheck::Kind::Ok:
      break;
  }
  return {};
}

std::string exception_text(std::exception_ptr e) {
  try {
    std::rethrow_exception(std::move(e));
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace

Json to_json(const VerifyResult& r) {
  Json j = Json::object();
  j["guid"] = r.guid;
  j["ok"] = r.ok;
  j["checkedFiles"] = r.checkedFiles;
  j["badFiles"] = r.badFiles;
  j["detail"] = r.detail ? Json(*r.detail) : Json(nullptr);
  return j;
}

std::expected<VerifyResult, std::string> verify_addon_dir(const fs::path& dir, const std::string& guid,
                                                          bridge::TaskRunner* pool) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected("Cannot read mod directory (" + ec.message() + ")");

  // One entry per manifest in listing order: either its line is known already (the manifest
  // itself is bad) or its target still has to be checked.
  struct Entry {
    std::string target;
    std::optional<core::Manifest> manifest;
    std::string line;
  };
  std::vector<Entry> entries;
  VerifyResult result;
  result.guid = guid;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = core::path_text(it->path().filename());
    if (!core::is_valid_utf8(name) || name.size() < kManifestSuffix.size() || !name.ends_with(kManifestSuffix)) continue;

    // A manifest that is a link, a FIFO or a device is not read: it could block or lead outside.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) {
      entries.push_back({.line = name + " (not a regular file)"});
      continue;
    }
    const auto bytes = app::read_file_bytes(it->path());
    if (!bytes) {
      entries.push_back({.line = name + " (unreadable manifest)"});
      continue;
    }
    auto manifest = core::parse_manifest(*bytes);
    if (!manifest) {
      entries.push_back({.line = name + " (malformed manifest)"});
      continue;
    }
    ++result.checkedFiles;
    entries.push_back({.target = target_of(name), .manifest = std::move(*manifest)});
  }

  // The data files are the slow part: each worker takes the next unchecked one, so a few big
  // files and many small ones both keep every core busy.
  std::vector<size_t> to_check;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].manifest) to_check.push_back(i);
  }
  std::atomic<size_t> next{0};
  const auto worker = [&](size_t) {
    for (size_t k; (k = next.fetch_add(1)) < to_check.size();) {
      Entry& entry = entries[to_check[k]];
      const auto check = platform::check_manifest_file(dir / entry.target, *entry.manifest);
      if (!check) {
        entry.line = entry.target + " (" + check.error().message() + ")";
      } else if (check->kind != core::FileCheck::Kind::Ok) {
        entry.line = problem_line(entry.target, *check);
      }
    }
  };
  const size_t workers = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), to_check.size());
  if (pool != nullptr) {
    pool->run_blocking_each(workers, worker);
  } else if (!to_check.empty()) {
    worker(0);
  }

  for (const auto& entry : entries) {
    if (!entry.line.empty()) result.badFiles.push_back(entry.line);
  }
  result.ok = result.badFiles.empty();
  if (result.checkedFiles == 0) {
    result.detail = "No manifests found — nothing to verify.";
  } else if (result.ok) {
    result.detail = std::to_string(result.checkedFiles) + " file(s) verified clean.";
  }
  return result;
}

bridge::CommandResult verify_mod(app::SharedState& state, const std::string& guid) {
  const auto dir = app::find_mod_dir(state, guid);
  if (!dir) return std::unexpected("Mod " + guid + " not found in any addon directory.");

  // Hashing a large mod takes seconds: it runs on the blocking pool, not on the task thread.
  std::expected<VerifyResult, std::string> outcome;
  try {
    outcome = verify_addon_dir(*dir, guid, &state.tasks);
  } catch (...) {
    return std::unexpected("Verification task failed (" + exception_text(std::current_exception()) + ")");
  }
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return to_json(*outcome);
}

bridge::CommandResult repair_mod(app::SharedState& state, const std::string& guid) {
  const auto dir = app::find_mod_dir(state, guid);
  if (!dir) return std::unexpected("Mod " + guid + " not found — nothing to repair.");

  std::string name = core::path_text(dir->filename());
  if (!core::is_valid_utf8(name)) name = "addon";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const fs::path quarantined =
      dir->parent_path() / core::path_from_utf8(name + std::string(app::kQuarantineMark) + std::to_string(std::max<int64_t>(seconds, 0)));

  // A rename in place: nothing is copied or deleted, and the game fetches the addon again.
  std::error_code ec;
  fs::rename(*dir, quarantined, ec);
  if (ec) return std::unexpected("Could not quarantine addon directory (" + ec.message() + ")");

  VerifyResult result;
  result.guid = guid;
  result.ok = true;
  result.detail = "Quarantined to " + state.platform->display_path(quarantined) +
                  " — the game will re-download this addon on next join.";
  return to_json(result);
}

}  // namespace tw::commands
