#include "app/library/library_move_run.hpp"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "app/library/library_move.hpp"
#include "app/library/move_journal.hpp"
#include "app/shared_state.hpp"
#include "tw/core/expected_macros.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

// Clears the running flag however the move or the clean-up ends.
class MoveGuard {
 public:
  explicit MoveGuard(std::atomic<bool>& flag) : flag_(flag) {}
  ~MoveGuard() { flag_.store(false); }
  MoveGuard(const MoveGuard&) = delete;
  MoveGuard& operator=(const MoveGuard&) = delete;

 private:
  std::atomic<bool>& flag_;
};

void emit(SharedState& state, const char* stage, uint64_t current, uint64_t total,
          const std::optional<std::string>& file, const std::optional<std::string>& error) {
  Json payload = Json::object();
  payload["stage"] = stage;
  payload["current"] = current;
  payload["total"] = total;
  payload["currentFile"] = file ? Json(*file) : Json(nullptr);
  payload["error"] = error ? Json(*error) : Json(nullptr);
  try {
    state.events.emit(kMigrateProgressEvent, payload);
  } catch (...) {
    // Delivery is best effort: a page that is gone must not stop the copy.
  }
}

// Runs one file-system step on the blocking pool. A worker that fails gives the fixed text the
// messages carry in place of the system's.
std::optional<std::string> on_worker(SharedState& state, const std::function<std::string()>& step) {
  std::string error;
  try {
    state.tasks.run_blocking([&] { error = step(); });
  } catch (...) {
    return std::string("background task failed");
  }
  if (!error.empty()) return error;
  return std::nullopt;
}

// The folders from the new library down to the one a step works in, kept open while the next
// steps work in the same folder or below it. Each is opened as itself, never through a link, so
// a link planted in the new library cannot lead a copy out of it; only the library folder
// itself, the player's choice, is followed.
class FolderChain {
 public:
  // `made` hears of each folder this chain makes, by its path below the root, before it is made.
  FolderChain(std::unique_ptr<platform::OwnFolder> root, std::function<void(const fs::path&)> made)
      : made_(std::move(made)) {
    open_.push_back(std::move(root));
  }

  // The folder `relative` below the root, made where it is missing. Error: the system's text.
  std::expected<const platform::OwnFolder*, std::string> open(const fs::path& relative) {
    std::vector<fs::path> names;
    for (const fs::path& part : relative) {
      if (!part.empty() && part != ".") names.push_back(part);
    }
    size_t same = 0;
    while (same < names.size() && same < names_.size() && names[same] == names_[same]) ++same;
    names_.resize(same);
    open_.resize(same + 1);
    for (size_t i = same; i < names.size(); ++i) {
      std::error_code ec;
      if (made_ && !fs::exists(fs::symlink_status(open_.back()->path() / names[i], ec))) {
        fs::path below;
        for (size_t k = 0; k <= i; ++k) below /= names[k];
        made_(below);
      }
      auto next = open_.back()->folder(names[i], true);
      if (!next) return std::unexpected(std::move(next.error()));
      open_.push_back(std::move(*next));
      names_.push_back(names[i]);
    }
    return open_.back().get();
  }

 private:
  std::vector<std::unique_ptr<platform::OwnFolder>> open_;  // the root, then one per name
  std::vector<fs::path> names_;
  std::function<void(const fs::path&)> made_;
};

// One step of the plan at `name` in `dir`; the system's text on failure, empty on success. What
// stands at the target is removed first, as itself (a file, a link, never what a link leads
// to), so a repeated move into the same folder replaces its earlier copies; the new entry is
// then made exclusively.
std::string run_step(const platform::OwnFolder& dir, const MoveItem& item, const fs::path& name) {
  if (item.step == MoveItem::Step::folder) return {};  // made by opening it
  if (item.step == MoveItem::Step::copy) {
    // A source that cannot be read fails the step before the copy already there is removed.
    std::ifstream source(item.source, std::ios::binary);
    if (!source) return std::make_error_code(static_cast<std::errc>(errno ? errno : ENOENT)).message();
  }
  if (auto removed = dir.remove_entry(name); !removed) return removed.error();
  std::expected<void, std::string> done;
  switch (item.step) {
    case MoveItem::Step::copy:
      done = dir.copy_new(item.source, name);
      break;
    case MoveItem::Step::link:
      done = dir.hard_link_or_copy(item.from, name);
      break;
    case MoveItem::Step::dir_link:
      done = dir.make_dir_link(item.from, name);
      break;
    case MoveItem::Step::folder:
      break;
  }
  return done ? std::string() : done.error();
}

}  // namespace

std::expected<void, std::string> run_library_move(SharedState& state, const std::string& new_dir) {
  auto plan = plan_library_move(state, new_dir);
  if (!plan) return std::unexpected(std::move(plan.error()));
  bool idle = false;
  if (!state.library_move_running.compare_exchange_strong(idle, true)) return std::unexpected(kMoveRunningMessage);
  const MoveGuard guard(state.library_move_running);

  emit(state, "scanning", 0, 0, std::nullopt, std::nullopt);
  const uint64_t total = plan->items.size();
  // Before any file is copied: a move that cannot fit would fill the disk and stop half way.
  if (auto room = check_move_space(*state.platform, *plan, new_dir); !room) {
    emit(state, "error", 0, total, std::nullopt, room.error());
    return std::unexpected(std::move(room.error()));
  }

  const fs::path new_root = core::path_from_utf8(new_dir);
  // Kept until the move ends well, so that a cut-off move's copies can be found again.
  MoveJournal journal(state, new_root);
  std::unique_ptr<FolderChain> chain;
  if (const auto failed = on_worker(state, [&] {
        std::error_code ec;
        fs::create_directories(new_root, ec);
        if (ec) return ec.message();
        auto root = state.platform->open_own_folder(new_root);
        if (!root) return root.error();
        chain = std::make_unique<FolderChain>(std::move(*root), [&](const fs::path& p) { journal.folder_made(p); });
        auto destination = chain->open(plan->destination_root.lexically_relative(new_root));
        return destination ? std::string() : destination.error();
      })) {
    return std::unexpected("Cannot create destination (" + *failed + ")");
  }
  const fs::path below_root = plan->destination_root.lexically_relative(new_root);

  for (uint64_t i = 0; i < total; ++i) {
    const MoveItem& item = plan->items[i];
    if (item.relative.empty() || *item.relative.begin() == "..") {
      return std::unexpected("Internal path error during migration.");
    }
    const fs::path target = below_root / item.relative;
    // A folder step makes the folder itself; every other step works in its parent.
    const fs::path folder = item.step == MoveItem::Step::folder ? target : target.parent_path();
    const platform::OwnFolder* dir = nullptr;
    if (const auto failed = on_worker(state, [&] {
          auto opened = chain->open(folder);
          if (!opened) return opened.error();
          dir = *opened;
          return std::string();
        })) {
      return std::unexpected("Cannot create directory (" + *failed + ")");
    }
    const std::string shown = state.platform->display_path(item.relative);
    emit(state, "copying", i + 1, total, shown, std::nullopt);
    if (item.step != MoveItem::Step::folder) journal.entry_written(target);
    if (const auto failed = on_worker(state, [&] { return run_step(*dir, item, target.filename()); })) {
      const std::string message = "Copy failed for " + shown + " (" + *failed + ")";
      emit(state, "error", i + 1, total, shown, message);
      return std::unexpected(message);
    }
  }
  emit(state, "done", total, total, std::nullopt, std::nullopt);

  if (auto changed = state.config.update([&](AppConfig& c) { c.libraryDir = new_dir; }); !changed) {
    return std::unexpected(std::move(changed.error()));
  }
  if (auto written = state.config.write(); !written) return std::unexpected(std::move(written.error()));
  journal.finish();
  return {};
}

std::expected<MovePreview, std::string> preview_library_move(const SharedState& state, const std::string& new_dir) {
  auto plan = plan_library_move(state, new_dir);
  if (!plan) return std::unexpected(std::move(plan.error()));
  MovePreview preview{.whole_library = plan->whole_library,
                      .source_root = std::move(plan->source_root),
                      .files = plan->items.size(),
                      .needed_bytes = plan->needed_bytes};
  if (const auto space = state.platform->disk_space(core::path_from_utf8(new_dir))) preview.free_bytes = space->free_bytes;
  // A move cut off in another folder left copies there, which the page offers to remove.
  const auto cut_off = cut_off_move(state);
  if (cut_off && cut_off->folder.lexically_normal() != core::path_from_utf8(new_dir).lexically_normal()) {
    size_t there = 0;
    for (const fs::path& entry : cut_off->entries) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(cut_off->folder / entry, ec))) ++there;
    }
    preview.cut_off = CutOffCopies{cut_off->folder, there};
  }
  return preview;
}

std::expected<CutOffRemoval, std::string> remove_cut_off_move(SharedState& state) {
  bool idle = false;
  if (!state.library_move_running.compare_exchange_strong(idle, true)) return std::unexpected(kMoveRunningMessage);
  const MoveGuard guard(state.library_move_running);
  const auto move = cut_off_move(state);
  auto removed = remove_cut_off_copies(state);
  if (!removed) return std::unexpected(std::move(removed.error()));
  return CutOffRemoval{move->folder, *removed};
}

Json to_json(const ShownMovePreview& preview) {
  Json j = Json::object();
  j["wholeLibrary"] = preview.whole_library;
  j["source"] = preview.source;
  j["files"] = preview.files;
  j["neededBytes"] = preview.needed_bytes;
  j["freeBytes"] = preview.free_bytes ? Json(*preview.free_bytes) : Json(nullptr);
  if (preview.cut_off_folder) {
    j["cutOffMove"] = Json{{"folder", *preview.cut_off_folder}, {"files", preview.cut_off_files}};
  } else {
    j["cutOffMove"] = nullptr;
  }
  return j;
}

std::expected<ShownMovePreview, std::string> shown_library_move_preview(const SharedState& state,
                                                                        const std::string& new_dir) {
  TW_TRY(const auto preview, preview_library_move(state, new_dir));
  ShownMovePreview shown{.whole_library = preview.whole_library,
                         .source = state.platform->display_path(preview.source_root),
                         .files = preview.files,
                         .needed_bytes = preview.needed_bytes,
                         .free_bytes = preview.free_bytes};
  if (preview.cut_off) {
    shown.cut_off_folder = state.platform->display_path(preview.cut_off->folder);
    shown.cut_off_files = preview.cut_off->files;
  }
  return shown;
}

Json to_json(const ShownCutOffRemoval& removal) {
  Json j = Json::object();
  j["folder"] = removal.folder;
  j["removed"] = removal.removed;
  return j;
}

std::expected<ShownCutOffRemoval, std::string> remove_cut_off_move_shown(SharedState& state) {
  TW_TRY(const auto removal, remove_cut_off_move(state));
  return ShownCutOffRemoval{state.platform->display_path(removal.folder), removal.removed};
}

}  // namespace tw::app
