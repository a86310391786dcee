// migrate_library: makes a folder the mod library, copying into it what the library needs (see
// app/library_move.hpp): the game's addons on a first move, the whole library on a later one.
// One step at a time on the blocking pool, with "migrate-progress" after each, then the folder
// becomes the configured library. The old place is never changed. plan_library_move answers
// what a move would take, for the page to show before the player confirms.
#include <atomic>
#include <functional>

#include "app/library_move.hpp"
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

// Runs one file-system step on the blocking pool. A worker that fails gives the fixed text the
// messages carry in place of the system's.
std::optional<std::string> on_worker(app::SharedState& state, const std::function<std::string()>& step) {
  std::string error;
  try {
    state.tasks.run_blocking([&] { error = step(); });
  } catch (...) {
    return std::string("background task failed");
  }
  if (!error.empty()) return error;
  return std::nullopt;
}

std::string text_of(const std::error_code& ec) { return ec ? ec.message() : std::string(); }

// One step of the plan at `target`; the system's text on failure, empty on success. What
// stands at the target is replaced, as a repeated move into the same folder expects.
std::string run_step(const platform::Platform& platform, const app::MoveItem& item, const fs::path& target) {
  std::error_code ec;
  switch (item.step) {
    case app::MoveItem::Step::copy:
      fs::copy_file(item.source, target, fs::copy_options::overwrite_existing, ec);
      return text_of(ec);
    case app::MoveItem::Step::link: {
      (void)platform.remove_link(target);
      auto linked = platform.hard_link_or_copy(item.from, target);
      return linked ? std::string() : linked.error();
    }
    case app::MoveItem::Step::folder:
      fs::create_directories(target, ec);
      return text_of(ec);
    case app::MoveItem::Step::dir_link: {
      (void)platform.remove_link(target);
      auto linked = platform.make_dir_link(item.from, target);
      return linked ? std::string() : linked.error();
    }
  }
  return {};
}

}  // namespace

bridge::CommandResult plan_library_move(app::SharedState& state, const std::string& new_dir) {
  auto plan = app::plan_library_move(state, new_dir);
  if (!plan) return std::unexpected(std::move(plan.error()));
  const auto space = state.platform->disk_space(core::path_from_utf8(new_dir));
  Json j = Json::object();
  j["wholeLibrary"] = plan->whole_library;
  j["source"] = state.platform->display_path(plan->source_root);
  j["files"] = plan->items.size();
  j["neededBytes"] = plan->needed_bytes;
  j["freeBytes"] = space ? Json(space->free_bytes) : Json(nullptr);
  return j;
}

bridge::CommandResult migrate_library(app::SharedState& state, const std::string& new_dir) {
  auto plan = app::plan_library_move(state, new_dir);
  if (!plan) return std::unexpected(std::move(plan.error()));
  bool idle = false;
  if (!state.library_move_running.compare_exchange_strong(idle, true)) return std::unexpected(kMoveRunningMessage);
  const MoveGuard guard(state.library_move_running);

  emit(state, "scanning", 0, 0, std::nullopt, std::nullopt);
  const uint64_t total = plan->items.size();
  // Before any file is copied: a move that cannot fit would fill the disk and stop half way.
  if (auto room = app::check_move_space(*state.platform, *plan, new_dir); !room) {
    emit(state, "error", 0, total, std::nullopt, room.error());
    return std::unexpected(std::move(room.error()));
  }

  if (const auto failed = on_worker(state, [&] {
        std::error_code ec;
        fs::create_directories(plan->destination_root, ec);
        return text_of(ec);
      })) {
    return std::unexpected("Cannot create destination (" + *failed + ")");
  }

  for (uint64_t i = 0; i < total; ++i) {
    const app::MoveItem& item = plan->items[i];
    if (item.relative.empty() || *item.relative.begin() == "..") {
      return std::unexpected("Internal path error during migration.");
    }
    const fs::path target = plan->destination_root / item.relative;
    if (target.has_parent_path()) {
      if (const auto failed = on_worker(state, [&] {
            std::error_code ec;
            fs::create_directories(target.parent_path(), ec);
            return text_of(ec);
          })) {
        return std::unexpected("Cannot create directory (" + *failed + ")");
      }
    }
    const std::string shown = state.platform->display_path(item.relative);
    emit(state, "copying", i + 1, total, shown, std::nullopt);
    if (const auto failed = on_worker(state, [&] { return run_step(*state.platform, item, target); })) {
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
