// The verification of a mod's folder against its manifests: the worker pool that hashes the
// data files, the progress counts (throttled to 10 reports a second) and the cancel that the
// verify registry hands out. The record of a finished run goes to the verify records.
//
// Thread safety: verify_addon_dir and run_verification may run on any thread, several at once
// for different mods (a second run of the same mod is refused); the watch's report is called
// from the pool's threads, one call at a time. cancel_verification may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/json.hpp"
#include "app/task_runner.hpp"

namespace tw::app {

struct SharedState;

// The answer of a verification and of a repair.
struct VerifyResult {
  std::string guid;  // exactly as the caller passed it
  bool ok = false;
  uint64_t checkedFiles = 0;
  std::vector<std::string> badFiles;  // one problem line per file, in listing order
  std::optional<std::string> detail;
};

// {"guid", "ok", "checkedFiles", "badFiles", "detail"}, in that order.
Json to_json(const VerifyResult& result);

inline constexpr char kVerifyCancelledMessage[] = "Verification cancelled";
inline constexpr char kVerifyProgressEvent[] = "verify-progress";

// How far one verification has come: manifests checked of those that parsed, and bytes of their
// target files done (read, or passed over whole when a size differs) of their sizes on disk.
struct VerifyProgress {
  uint64_t filesDone = 0;
  uint64_t filesTotal = 0;
  uint64_t bytesDone = 0;
  uint64_t bytesTotal = 0;
};

// Watching a verification: `report` is called at most once per 100 ms of `clock` (from any
// worker thread, one call at a time); when `stop` becomes true the run ends within one read
// block with kVerifyCancelledMessage.
struct VerifyWatch {
  std::function<void(const VerifyProgress&)> report;
  const std::atomic<bool>* stop = nullptr;
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };
};

// The check of one directory. The listing and the manifests are read on the calling thread;
// the data files are hashed on `pool`, several at once (on the calling thread when there is no
// pool). Lines keep the listing order whatever order the files finish in.
// Problem lines:
//   "<manifest> (unreadable manifest)", "<manifest> (malformed manifest)",
//   "<target> (missing)", "<target> (size <actual>, expected <expected>)",
//   "<target> (sha512 mismatch)", "<target> (io: <system message>)".
// The target is the manifest's name without "_manifest.json", cut at its last underscore.
std::expected<VerifyResult, std::string> verify_addon_dir(const std::filesystem::path& dir, const std::string& guid,
                                                          TaskRunner* pool = nullptr,
                                                          const VerifyWatch* watch = nullptr);

// Verifies the mod `guid` where the inventory finds it, on the state's blocking pool, sending
// kVerifyProgressEvent {"guid", "filesDone", "filesTotal", "bytesDone", "bytesTotal"} while it
// runs, and keeps the outcome in the verify records. Errors: "Mod {guid} not found in any addon
// directory.", "Cannot read mod directory ({error})", "Verification task failed ({error})",
// "A verification of this mod is already running.", kVerifyCancelledMessage after a cancel.
std::expected<VerifyResult, std::string> run_verification(SharedState& state, const std::string& guid);

// Asks the running verification of `guid` to stop; true when one was running.
bool cancel_verification(SharedState& state, const std::string& guid);

}  // namespace tw::app
