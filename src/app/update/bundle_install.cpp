#include "app/update/bundle_install.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "tw/core/tar.hpp"
#include "tw/core/utf8.hpp"
#include "tw/platform/new_file.hpp"

namespace tw::app {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kNewInfix = ".new-";
constexpr std::string_view kOldInfix = ".old-";
constexpr std::string_view kTop = "twlauncher";

std::string hex16() {
  std::random_device rd;
  std::uniform_int_distribution<unsigned long long> dist;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", dist(rd));
  return text;
}

fs::path beside(const fs::path& bundle, std::string_view infix) {
  return bundle.parent_path() / core::path_from_utf8("." + core::path_text(bundle.filename()) + std::string(infix) + hex16());
}

// The entry's path split into components, or nothing when it could leave the bundle.
std::optional<std::vector<std::string>> components(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = std::min(path.find('/', start), path.size());
    parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  for (const auto& p : parts) {
    if (p.empty() || p == "." || p == ".." || p.find('\0') != std::string::npos) return std::nullopt;
  }
  if (parts.empty() || parts.front() != kTop) return std::nullopt;
  return parts;
}

// Whether the link at `parts` pointing to `target` stays inside the bundle.
bool link_stays_inside(const std::vector<std::string>& parts, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  std::vector<std::string> at(parts.begin(), parts.end() - 1);  // the link's folder
  size_t start = 0;
  while (start <= target.size()) {
    const size_t slash = std::min(target.find('/', start), target.size());
    const std::string p = target.substr(start, slash - start);
    start = slash + 1;
    if (p.empty() || p == ".") continue;
    if (p == "..") {
      if (at.size() <= 1) return false;  // above the bundle's own folder
      at.pop_back();
    } else {
      at.push_back(p);
    }
  }
  return true;
}

class Unpacker {
 public:
  explicit Unpacker(fs::path into) : into_(std::move(into)) {}
  ~Unpacker() {
    if (file_) std::fclose(file_);
  }

  std::expected<void, std::string> begin(const core::tar::Entry& entry) {
    const auto parts = components(entry.path);
    if (!parts) return fail("the archive names " + entry.path);
    // Nothing is written through a link the archive made.
    std::string prefix;
    for (size_t i = 0; i + 1 < parts->size(); ++i) {
      prefix += (i ? "/" : "") + (*parts)[i];
      if (links_.contains(prefix)) return fail("the archive writes through the link " + prefix);
    }
    fs::path path = into_;
    for (const auto& p : *parts) path /= core::path_from_utf8(p);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return fail(ec.message());
    using Kind = core::tar::Entry::Kind;
    if (entry.kind == Kind::directory) {
      if (!fs::create_directory(path, ec) && !ec) {
        if (!fs::is_directory(fs::symlink_status(path, ec))) return fail("the archive names " + entry.path + " twice");
      }
      if (ec) return fail(ec.message());
      return {};
    }
    if (entry.kind == Kind::symlink) {
      if (!link_stays_inside(*parts, entry.link_target)) return fail("the link " + entry.path + " leads outside the bundle");
      fs::create_symlink(core::path_from_utf8(entry.link_target), path, ec);
      if (ec) return fail(entry.path + ": " + ec.message());
      links_.insert(entry.path);
      return {};
    }
    auto created = platform::create_new_file(path);
    if (!created) return fail(entry.path + ": " + created.error());
    file_ = *created;
    path_ = path;
    // Executables stay executable; nothing is writable by others.
    fs::permissions(path, fs::perms(entry.mode & 0755) | fs::perms::owner_read | fs::perms::owner_write, ec);
    if (ec) return fail(entry.path + ": " + ec.message());
    names_.insert(entry.path);
    return {};
  }
  std::expected<void, std::string> data(std::span<const uint8_t> bytes) {
    if (!file_ || std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      return fail("writing " + core::path_text(path_) + " failed");
    }
    return {};
  }
  std::expected<void, std::string> end() {
    if (!file_) return {};
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) return fail("writing " + core::path_text(path_) + " failed");
    return {};
  }
  bool has(const std::string& name) const { return names_.contains(name); }

 private:
  static std::unexpected<std::string> fail(const std::string& what) {
    return std::unexpected("Cannot install the update (" + what + ")");
  }
  fs::path into_;
  std::FILE* file_ = nullptr;
  fs::path path_;
  std::set<std::string> links_, names_;
};

// Removes the folder unless it was put into place.
struct Staging {
  fs::path path;
  bool keep = false;
  ~Staging() {
    if (keep) return;
    std::error_code ec;
    fs::remove_all(path, ec);  // links are removed, never followed
  }
};

}  // namespace

std::expected<void, std::string> install_bundle(const fs::path& archive, const fs::path& bundle) {
  Staging staging{beside(bundle, kNewInfix)};
  std::error_code ec;
  if (!fs::create_directory(staging.path, ec)) {
    staging.keep = true;  // not ours
    return std::unexpected("Cannot install the update (cannot create " + core::path_text(staging.path) + ": " +
                           (ec ? ec.message() : std::string("it exists")) + ")");
  }
  {
    Unpacker unpack(staging.path);
    core::tar::ZstdTarReader reader({.begin = [&](const core::tar::Entry& e) { return unpack.begin(e); },
                                     .data = [&](std::span<const uint8_t> d) { return unpack.data(d); },
                                     .end = [&]() { return unpack.end(); }});
    std::ifstream in(archive, std::ios::binary);
    if (!in) return std::unexpected("Cannot install the update (cannot read " + core::path_text(archive) + ")");
    std::vector<char> block(1 << 20);
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
      const std::span bytes(reinterpret_cast<const uint8_t*>(block.data()), static_cast<size_t>(in.gcount()));
      if (auto fed = reader.feed(bytes); !fed) {
        if (fed.error().starts_with("Cannot install")) return std::unexpected(fed.error());
        return std::unexpected("The update was refused: " + fed.error() + ". Nothing was changed.");
      }
    }
    if (in.bad()) return std::unexpected("Cannot install the update (cannot read " + core::path_text(archive) + ")");
    if (auto done = reader.finish(); !done) {
      return std::unexpected("The update was refused: " + done.error() + ". Nothing was changed.");
    }
    for (const char* needed : {"twlauncher/twlauncher", "twlauncher/bin/twlauncher", "twlauncher/.portable"}) {
      if (!unpack.has(needed)) {
        return std::unexpected(std::string("The update was refused: the archive holds no ") + needed +
                               ". Nothing was changed.");
      }
    }
  }

  const fs::path fresh = staging.path / kTop;
  const fs::path aside = beside(bundle, kOldInfix);
  fs::rename(bundle, aside, ec);
  if (ec) return std::unexpected("Cannot install the update (cannot set " + core::path_text(bundle) + " aside: " + ec.message() + ")");
  fs::rename(fresh, bundle, ec);
  if (ec) {
    std::error_code back;
    fs::rename(aside, bundle, back);
    return std::unexpected("Cannot install the update (cannot move the new bundle into place: " + ec.message() + ")");
  }
  return {};
}

void remove_stale_bundles(const fs::path& bundle) {
  const std::string own = "." + core::path_text(bundle.filename());
  std::error_code ec;
  fs::directory_iterator it(bundle.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = core::path_text(it->path().filename());
    bool ours = false;
    for (const std::string_view infix : {kNewInfix, kOldInfix}) {
      const std::string prefix = own + std::string(infix);
      ours = ours || (name.size() == prefix.size() + 16 && name.starts_with(prefix) &&
                      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                                  [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }));
    }
    std::error_code entry_ec;
    if (!ours || !fs::is_directory(it->symlink_status(entry_ec))) continue;  // ours are plain folders
    fs::remove_all(it->path(), entry_ec);
  }
}

}  // namespace tw::app
