#include "app/library/verify_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/exception_text.hpp"
#include "app/io/file_bytes.hpp"
#include "app/library/inventory.hpp"
#include "app/progress_throttle.hpp"
#include "app/profiles/profiles_store.hpp"
#include "app/shared_state.hpp"
#include "tw/core/manifest.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/data_file.hpp"
#include "tw/platform/dir_listing.hpp"

namespace tw::app {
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

// The shared counters of one watched run. Workers add to them; a report goes out when the
// throttle lets it, one at a time.
class Progress {
 public:
  Progress(const VerifyWatch* watch, uint64_t files_total, uint64_t bytes_total) : watch_(watch) {
    counts_.filesTotal = files_total;
    counts_.bytesTotal = bytes_total;
  }
  bool stopped() const { return watch_ != nullptr && watch_->stop != nullptr && watch_->stop->load(); }
  void add(uint64_t files, uint64_t bytes) {
    if (watch_ == nullptr) return;
    std::lock_guard lock(mu_);
    counts_.filesDone += files;
    counts_.bytesDone += bytes;
    if (watch_->report && throttle_.take(watch_->clock())) watch_->report(counts_);
  }

 private:
  const VerifyWatch* watch_;
  std::mutex mu_;
  VerifyProgress counts_;
  ProgressThrottle throttle_;
};

// Counts one file's reads into the run's progress and stops it when asked.
class FileReads final : public core::ReadObserver {
 public:
  explicit FileReads(Progress& progress) : progress_(progress) {}
  bool on_read(size_t bytes) override {
    read_ += bytes;
    progress_.add(0, bytes);
    return !progress_.stopped();
  }
  uint64_t read() const { return read_; }

 private:
  Progress& progress_;
  uint64_t read_ = 0;
};

uint64_t size_on_disk(const fs::path& file) {
  std::error_code ec;
  const auto status = fs::symlink_status(file, ec);
  if (ec || !fs::is_regular_file(status)) return 0;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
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
                                                          TaskRunner* pool, const VerifyWatch* watch) {
  const auto listed = platform::list_dir(dir);
  if (!listed) return std::unexpected("Cannot read mod directory (" + listed.error() + ")");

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
  for (const platform::DirEntry& listed_entry : *listed) {
    const std::string name = core::path_text(listed_entry.path.filename());
    if (!core::is_valid_utf8(name) || name.size() < kManifestSuffix.size() || !name.ends_with(kManifestSuffix)) continue;

    // A manifest that is a link, a FIFO or a device is not read: it could block or lead outside.
    if (listed_entry.kind != platform::EntryKind::file) {
      entries.push_back({.line = name + " (not a regular file)"});
      continue;
    }
    const auto bytes = app::read_file_bytes(listed_entry.path);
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
  std::vector<uint64_t> sizes;
  uint64_t bytes_total = 0;
  if (watch != nullptr) {
    for (const size_t i : to_check) bytes_total += sizes.emplace_back(size_on_disk(dir / entries[i].target));
  }
  Progress progress(watch, to_check.size(), bytes_total);
  std::atomic<size_t> next{0};
  const auto worker = [&](size_t) {
    for (size_t k; (k = next.fetch_add(1)) < to_check.size();) {
      if (progress.stopped()) return;
      Entry& entry = entries[to_check[k]];
      FileReads reads(progress);
      const auto check = platform::check_manifest_file(dir / entry.target, *entry.manifest,
                                                       watch != nullptr ? &reads : nullptr);
      // A file that was not read through (size mismatch, missing) still counts as done.
      if (watch != nullptr && !progress.stopped()) progress.add(1, sizes[k] > reads.read() ? sizes[k] - reads.read() : 0);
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

  if (progress.stopped()) return std::unexpected(kVerifyCancelledMessage);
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

std::expected<VerifyResult, std::string> run_verification(SharedState& state, const std::string& guid) {
  const auto dir = find_mod_dir(state, guid);
  if (!dir) return std::unexpected("Mod " + guid + " not found in any addon directory.");

  const std::string key = upper_guid(guid);
  const auto stop = state.verifications.begin(key);
  if (!stop) return std::unexpected("A verification of this mod is already running.");
  struct Done {
    VerifyRegistry& registry;
    const std::string& key;
    ~Done() { registry.end(key); }
  } done{state.verifications, key};

  VerifyWatch watch;
  watch.stop = stop.get();
  watch.report = [&state, &guid](const VerifyProgress& p) {
    state.events.emit(kVerifyProgressEvent, Json{{"guid", guid},
                                                 {"filesDone", p.filesDone},
                                                 {"filesTotal", p.filesTotal},
                                                 {"bytesDone", p.bytesDone},
                                                 {"bytesTotal", p.bytesTotal}});
  };

  // Taken before the files are read: a change while they are hashed makes the record stale.
  const std::string fingerprint = folder_fingerprint(*dir);
  // Hashing a large mod takes seconds: it runs on the blocking pool, not on the task thread.
  std::expected<VerifyResult, std::string> outcome;
  try {
    outcome = verify_addon_dir(*dir, guid, &state.tasks, &watch);
  } catch (...) {
    return std::unexpected("Verification task failed (" + exception_text(std::current_exception(), "unknown failure") + ")");
  }
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  // Kept so that the row, the repair list and pre-flight still know after the toast is gone;
  // a failure to write the file only loses it at the next start.
  (void)state.verify_records.put(*state.platform, key,
                                 {.dirPath = core::path_display_text(*dir),
                                  .at = format_rfc3339_utc(std::chrono::system_clock::now()),
                                  .ok = outcome->ok,
                                  .checkedFiles = outcome->checkedFiles,
                                  .badFiles = outcome->badFiles,
                                  .fingerprint = fingerprint});
  return outcome;
}

bool cancel_verification(SharedState& state, const std::string& guid) {
  return state.verifications.cancel(upper_guid(guid));
}

}  // namespace tw::app
