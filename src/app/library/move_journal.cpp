#include "app/library/move_journal.hpp"

#include <algorithm>
#include <set>

#include "app/library/layout.hpp"
#include "app/shared_state.hpp"
#include "tw/core/utf8.hpp"

namespace tw::app {
namespace fs = std::filesystem;

namespace {

std::optional<fs::path> journal_path(const SharedState& state) {
  const auto dir = state.platform->config_dir();
  if (!dir) return std::nullopt;
  return *dir / "library-move.journal";
}

// A recorded name is used only when it stays below the folder.
bool plain_relative(const fs::path& p) {
  if (p.empty() || p.is_absolute() || p.has_root_name()) return false;
  for (const fs::path& part : p) {
    if (part == ".." || part == "." || part.empty()) return false;
  }
  return true;
}

// The folder `relative` below `root`, opened without following links and never made.
std::unique_ptr<platform::OwnFolder> open_below(const platform::OwnFolder& root, const fs::path& relative) {
  std::unique_ptr<platform::OwnFolder> at;
  for (const fs::path& part : relative) {
    auto next = (at ? *at : root).folder(part, false);
    if (!next) return nullptr;
    at = std::move(*next);
  }
  return at;
}

}  // namespace

MoveJournal::MoveJournal(const SharedState& state, const fs::path& target) {
  const auto path = journal_path(state);
  if (!path) return;
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  path_ = *path;
  // A retry into the same folder adds to the record: the earlier run may have got further.
  // A move into another folder starts afresh (the page offered the earlier copies first).
  std::string first;
  {
    std::ifstream in(path_, std::ios::binary);
    std::getline(in, first);
  }
  if (!first.empty() && core::path_from_utf8(first).lexically_normal() == target.lexically_normal()) {
    out_.open(path_, std::ios::binary | std::ios::app);
    return;
  }
  out_.open(path_, std::ios::binary | std::ios::trunc);
  out_ << core::path_text(target) << '\n' << std::flush;
}

void MoveJournal::write(char kind, const fs::path& relative) {
  if (!out_) return;
  out_ << kind << ' ' << core::path_text(relative) << '\n' << std::flush;
}

void MoveJournal::finish() {
  if (path_.empty()) return;
  out_.close();
  std::error_code ec;
  fs::remove(path_, ec);
}

std::optional<CutOffMove> cut_off_move(const SharedState& state) {
  const auto path = journal_path(state);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line) || line.empty()) return std::nullopt;
  CutOffMove move{.folder = core::path_from_utf8(line)};
  // Copies in the folder that is the library now are the library's own files.
  if (const auto library = layout::library_root(state.config.snapshot())) {
    std::error_code ec;
    if (fs::equivalent(*library, move.folder, ec) && !ec) return std::nullopt;
  }
  std::set<std::string> seen;  // a retry records the same names again
  while (std::getline(in, line)) {
    if (line.size() < 3 || line[1] != ' ') continue;  // a line a cut-off write left half done
    const fs::path relative = core::path_from_utf8(line.substr(2));
    if (!plain_relative(relative) || !seen.insert(line).second) continue;
    if (line[0] == 'd') move.folders.push_back(relative);
    if (line[0] == 'f') move.entries.push_back(relative);
  }
  return move;
}

std::expected<size_t, std::string> remove_cut_off_copies(const SharedState& state) {
  const auto move = cut_off_move(state);
  if (!move) return std::unexpected(std::string("No cut-off move to clean up."));
  size_t removed = 0;
  std::error_code ec;
  if (fs::is_directory(move->folder, ec)) {
    auto root = state.platform->open_own_folder(move->folder);
    if (!root) return std::unexpected("Cannot open " + state.platform->display_path(move->folder) + " (" + root.error() + ")");
    for (const fs::path& entry : move->entries) {
      const auto parent = entry.has_parent_path() ? open_below(**root, entry.parent_path()) : nullptr;
      if (entry.has_parent_path() && !parent) continue;
      const platform::OwnFolder& dir = parent ? *parent : **root;
      const auto stat = fs::symlink_status(dir.path() / entry.filename(), ec);
      if (!fs::exists(stat) || fs::is_directory(stat)) continue;
      if (dir.remove_entry(entry.filename())) ++removed;
    }
    // Deepest first, so that a folder is empty by the time it is reached.
    std::vector<fs::path> folders = move->folders;
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
      return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& folder : folders) {
      const auto parent = folder.has_parent_path() ? open_below(**root, folder.parent_path()) : nullptr;
      if (folder.has_parent_path() && !parent) continue;
      const platform::OwnFolder& dir = parent ? *parent : **root;
      if (fs::is_directory(fs::symlink_status(dir.path() / folder.filename(), ec))) (void)dir.remove_link(folder.filename());
    }
  }
  if (const auto path = journal_path(state)) fs::remove(*path, ec);
  return removed;
}

}  // namespace tw::app
