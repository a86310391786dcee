// verify_mod and repair_mod.
#include <algorithm>
#include <chrono>
#include <exception>

#include "app/file_bytes.hpp"
#include "app/inventory.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"
#include "tw/core/manifest.hpp"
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

std::expected<VerifyResult, std::string> verify_addon_dir(const fs::path& dir, const std::string& guid) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::unexpected("Cannot read mod directory (" + ec.message() + ")");

  VerifyResult result;
  result.guid = guid;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!core::is_valid_utf8(name) || name.size() < kManifestSuffix.size() || !name.ends_with(kManifestSuffix)) continue;

    // A manifest that is a link, a FIFO or a device is not read: it could block or lead outside.
    if (!it->is_regular_file(ec) || it->is_symlink(ec)) {
      result.badFiles.push_back(name + " (not a regular file)");
      continue;
    }
    const auto bytes = app::read_file_bytes(it->path());
    if (!bytes) {
      result.badFiles.push_back(name + " (unreadable manifest)");
      continue;
    }
    const auto manifest = core::parse_manifest(*bytes);
    if (!manifest) {
      result.badFiles.push_back(name + " (malformed manifest)");
      continue;
    }
    const std::string target = target_of(name);
    ++result.checkedFiles;
    const auto check = core::check_manifest_file(dir / target, *manifest);
    if (!check) {
      result.badFiles.push_back(target + " (" + check.error().message() + ")");
    } else if (check->kind != core::FileCheck::Kind::Ok) {
      result.badFiles.push_back(problem_line(target, *check));
    }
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
  std::optional<std::expected<VerifyResult, std::string>> outcome;
  try {
    state.tasks.run_blocking([&] { outcome = verify_addon_dir(*dir, guid); });
  } catch (...) {
    return std::unexpected("Verification task failed (" + exception_text(std::current_exception()) + ")");
  }
  if (!outcome) return std::unexpected("Verification task failed (the check did not run)");
  if (!*outcome) return std::unexpected(std::move(outcome->error()));
  return to_json(**outcome);
}

bridge::CommandResult repair_mod(app::SharedState& state, const std::string& guid) {
  const auto dir = app::find_mod_dir(state, guid);
  if (!dir) return std::unexpected("Mod " + guid + " not found — nothing to repair.");

  std::string name = dir->filename().string();
  if (!core::is_valid_utf8(name)) name = "addon";
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  const fs::path quarantined =
      dir->parent_path() / (name + std::string(app::kQuarantineMark) + std::to_string(std::max<int64_t>(seconds, 0)));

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
