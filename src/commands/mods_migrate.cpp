// migrate_library: copies the game's addons tree into a new library folder, one file at a time
// on the blocking pool, reporting "migrate-progress" after each step, then makes the folder
// the configured library. The source is never changed.
#include <atomic>
#include <functional>
#include <iterator>

#include "app/inventory.hpp"
#include "app/kept_folders.hpp"
#include "app/shared_state.hpp"
#include "commands/mods.hpp"
#include "tw/core/utf8.hpp"

namespace tw::commands {
namespace fs = std::filesystem;

namespace {

constexpr char kEvent[] = "migrate-progress";

// Clears the running flag however the command ends.
class MoveGuard {
 public:
  explicit MoveGuard(std::atomic<bool>& flag) : flag_(flag) {}
  ~MoveGuard() { flag_.store(false); }
  MoveGuard(const MoveGuard&) = delete;
  MoveGuard& operator=(const MoveGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

void emit(app::SharedState& state, const char* stage, uint64_t current, uint64_t total,
          const std::optional<std::string>& file, const std::optional<std::string>& error) {
  Json payload = Json::object();
  payload["stage"] = stage;
  payload["current"] = current;
  payload["total"] = total;
  payload["currentFile"] = file ? Json(*file) : Json(nullptr);
  payload["error"] = error ? Json(*error) : Json(nullptr);
  try {
    state.events.emit(kEvent, payload);
  } catch (...) {
    // Delivery is best effort: a page that is gone must not stop the copy.
  }
}

// Every non-directory entry below `root` (links included, never followed), in the order found.
// Directories that cannot be listed and entries that fail are passed over.
std::vector<fs::path> list_files(const fs::path& root) {
  std::vector<fs::path> files;
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code type_ec;
      const auto status = it->symlink_status(type_ec);
      if (type_ec) continue;
      if (fs::is_directory(status)) {
        pending.push_back(it->path());
      } else {
        files.push_back(it->path());
      }
    }
  }
  return files;
}

// True when `inner` is `outer` or lies below it, after resolving links and dot segments.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec1, ec2;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner), ec1);
  const fs::path b = fs::weakly_canonical(fs::absolute(outer), ec2);
  if (ec1 || ec2) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty() && std::next(bi) == b.end()) break;  // trailing separator of `outer`
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// Runs one file-system step on the blocking pool. A worker that fails gives the fixed text the
// messages carry in place of the system's.
std::optional<std::string> on_worker(app::SharedState& state, const std::function<std::error_code()>& step) {
  std::error_code ec;
  try {
    state.tasks.run_blocking([&] { ec = step(); });
  } catch (...) {
    return std::string("background task failed");
  }
  if (ec) return ec.message();
  return std::nullopt;
}

}  // namespace

bridge::CommandResult migrate_library(app::SharedState& state, const std::string& new_dir) {
  const auto source = app::game_addons_dir(state);
  if (!source) return std::unexpected("No game addons directory detected.");
  // An empty folder would name the working directory of the process.
  if (new_dir.empty()) return std::unexpected("No library folder given.");
  if (auto absolute = app::require_absolute("Library folder", new_dir); !absolute) {
    return std::unexpected(absolute.error());
  }
  const fs::path destination = core::path_from_utf8(new_dir) / "addons";
  // Copying a tree into itself would copy its own copies again.
  if (lies_within(destination, *source)) return std::unexpected(kDestinationInsideSourceMessage);
  bool idle = false;
  if (!state.library_move_running.compare_exchange_strong(idle, true)) return std::unexpected(kMoveRunningMessage);
  const MoveGuard guard(state.library_move_running);

  emit(state, "scanning", 0, 0, std::nullopt, std::nullopt);
  const std::vector<fs::path> files = list_files(*source);
  const uint64_t total = files.size();

  if (const auto failed = on_worker(state, [&] {
        std::error_code ec;
        fs::create_directories(destination, ec);
        return ec;
      })) {
    return std::unexpected("Cannot create destination (" + *failed + ")");
  }

  for (uint64_t i = 0; i < total; ++i) {
    const fs::path& file = files[i];
    const fs::path relative = file.lexically_relative(*source);
    if (relative.empty() || *relative.begin() == "..") return std::unexpected("Internal path error during migration.");
    const fs::path target = destination / relative;
    if (target.has_parent_path()) {
      if (const auto failed = on_worker(state, [&] {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            return ec;
          })) {
        return std::unexpected("Cannot create directory (" + *failed + ")");
      }
    }
    const std::string shown = state.platform->display_path(relative);
    emit(state, "copying", i + 1, total, shown, std::nullopt);
    if (const auto failed = on_worker(state, [&] {
          std::error_code ec;
          fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
          return ec;
        })) {
      const std::string message = "Copy failed for " + shown + " (" + *failed + ")";
      emit(state, "error", i + 1, total, shown, message);
      return std::unexpected(message);
    }
  }
  emit(state, "done", total, total, std::nullopt, std::nullopt);

  if (auto changed = state.config.update([&](app::AppConfig& c) { c.libraryDir = new_dir; }); !changed) {
    return std::unexpected(std::move(changed.error()));
  }
  if (auto written = state.config.write(); !written) return std::unexpected(std::move(written.error()));
  return Json(nullptr);
}

}  // namespace tw::commands
