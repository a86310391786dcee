#include <algorithm>
#include <fstream>
#include <system_error>

#include "tw/core/addons.hpp"
#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

namespace fs = std::filesystem;

// GUIDs are hexadecimal, so ASCII case folding is all they need.
std::string ascii_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The whole file when it holds at most `max_bytes`, or nothing when it cannot be opened or
// read, or is not a regular file (a FIFO would block the reader until some writer came). A
// larger file is read no further than its first bytes beyond the bound and reported `too_large`.
std::optional<std::string> read_small_file(const fs::path& path, uint64_t max_bytes, bool& too_large) {
  too_large = false;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string out;
  char buf[64 * 1024];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    out.append(buf, static_cast<size_t>(in.gcount()));
    if (out.size() > max_bytes) {
      too_large = true;
      return std::nullopt;
    }
  }
  if (in.bad()) return std::nullopt;
  return out;
}

void apply_meta(MetaInner& meta, AddonInfo& info) {
  if (!meta.id.empty()) info.guid = ascii_upper(meta.id);
  if (!meta.name.empty()) info.name = std::move(meta.name);
  if (meta.summary && !meta.summary->empty()) info.summary = std::move(meta.summary);
  if (meta.versions.empty()) return;

  // An out-of-range selection falls back to the first version rather than to none.
  MetaVersion& in_use =
      meta.selectedRev < meta.versions.size() ? meta.versions[meta.selectedRev] : meta.versions.front();
  info.version = std::move(in_use.version);
  info.sizeBytes = in_use.package.totalSize;
  info.files = std::move(in_use.package.files);
  info.corrupted = in_use.corrupted || std::any_of(info.files.begin(), info.files.end(),
                                                   [](const MetaPackageFile& f) { return f.isCorrupted; });
  for (const MetaDependency& dep : in_use.dependencies) {
    if (!dep.assetId.empty()) info.dependencies.push_back(ascii_upper(dep.assetId));
  }
}

void apply_gproj(std::string_view text, AddonInfo& info) {
  GprojInfo project = scan_gproj(text);
  // The project title takes precedence over the name in the meta.
  if (project.title && !project.title->empty()) info.name = std::move(*project.title);
  if (!project.dependencies.empty()) {
    info.dependencies.clear();
    for (const std::string& dep : project.dependencies) info.dependencies.push_back(ascii_upper(dep));
  }
}

// Bytes of every non-directory entry below `root`. A work list instead of recursion keeps deep
// trees from exhausting the stack; links are counted by their own length and never followed, so
// a link cycle cannot loop and nothing outside the addon is counted.
uint64_t tree_size(const fs::path& root) {
  uint64_t total = 0;
  std::vector<fs::path> pending{root};
  while (!pending.empty()) {
    const fs::path dir = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      const fs::file_status status = it->symlink_status(entry_ec);
      if (entry_ec) continue;
      if (fs::is_directory(status)) {
        pending.push_back(it->path());
      } else if (fs::is_symlink(status)) {
        // A link's own length is the length of the target path it stores.
        const fs::path target = fs::read_symlink(it->path(), entry_ec);
        if (!entry_ec) total += target.native().size();
      } else if (fs::is_regular_file(status)) {
        const uintmax_t size = it->file_size(entry_ec);
        if (!entry_ec) total += size;
      }
    }
  }
  return total;
}

}  // namespace

std::expected<AddonInfo, AddonError> read_addon(const fs::path& dir, TreeSize size_of) {
  // "Mods/Foo_0123ABCD/" still names Foo_0123ABCD.
  fs::path last = dir.filename();
  if (last.empty() && dir.has_relative_path()) last = dir.parent_path().filename();
  const std::string last_text = path_text(last);
  if (last.empty() || !is_valid_utf8(last_text)) return std::unexpected(AddonError::not_an_addon(utf8_lossy(path_text(dir))));
  auto split = split_addon_dir_name(last_text);
  if (!split) return std::unexpected(AddonError::not_an_addon(last_text));

  AddonInfo info;
  info.guid = std::move(split->guid);
  info.name = std::move(split->name);
  info.dirPath = path_display_text(dir);

  // Problems with either descriptive file leave the values taken from the directory name.
  bool too_large = false;
  if (const auto bytes = read_small_file(dir / "meta", kMaxMetaBytes, too_large)) {
    if (auto meta = parse_addon_meta(*bytes)) apply_meta(meta->meta, info);
  }
  if (too_large) info.warnings.push_back("meta is larger than 16 MiB; not read");
  if (const auto text = read_small_file(dir / "addon.gproj", kMaxGprojBytes, too_large); text && is_valid_utf8(*text)) {
    apply_gproj(*text, info);
  }
  if (too_large) info.warnings.push_back("addon.gproj is larger than 1 MiB; not read");

  if (info.sizeBytes == 0) info.sizeBytes = size_of != nullptr ? size_of(dir) : tree_size(dir);
  return info;
}

}  // namespace tw::core
