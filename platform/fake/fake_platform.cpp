#include "fake_platform.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <system_error>

namespace tw::platform {

std::expected<std::optional<std::string>, std::string> FakePlatform::load_secret(std::string_view name) const {
  std::lock_guard lock(mu_);
  if (secrets_error) return std::unexpected(*secrets_error);
  const auto it = secrets_.find(name);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

std::expected<void, std::string> FakePlatform::store_secret(std::string_view name, std::string_view value) const {
  std::lock_guard lock(mu_);
  if (secrets_error) return std::unexpected(*secrets_error);
  secrets_[std::string(name)] = std::string(value);
  return {};
}

std::expected<void, std::string> FakePlatform::delete_secret(std::string_view name) const {
  std::lock_guard lock(mu_);
  if (secrets_error) return std::unexpected(*secrets_error);
  if (const auto it = secrets_.find(name); it != secrets_.end()) secrets_.erase(it);
  return {};
}

std::map<std::string, std::string> FakePlatform::secrets() const {
  std::lock_guard lock(mu_);
  return {secrets_.begin(), secrets_.end()};
}

std::expected<void, std::string> FakePlatform::write_file_synced(const fs::path& path, std::string_view bytes) const {
  {
    std::lock_guard lock(mu_);
    sync_log_.push_back("file " + path.string());
  }
  // The system's text, as the real back end gives it ("Is a directory").
  const auto failure = [] { return std::unexpected(std::generic_category().message(errno ? errno : EIO)); };
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return failure();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return failure();
  return {};
}

std::expected<void, std::string> FakePlatform::sync_folder(const fs::path& dir) const {
  std::lock_guard lock(mu_);
  sync_log_.push_back("folder " + dir.string());
  return {};
}

std::expected<void, std::string> FakePlatform::sync_file_system(const fs::path& path) const {
  std::lock_guard lock(mu_);
  sync_log_.push_back("file system " + path.string());
  return {};
}

std::expected<Platform::DiskSpace, std::string> FakePlatform::disk_space(const fs::path& path) const {
  if (space_error) return std::unexpected(*space_error);
  if (space) return *space;
  std::error_code ec;
  fs::path at = path;
  while (!fs::exists(at, ec) && at.has_relative_path()) at = at.parent_path();
  const fs::space_info info = fs::space(at, ec);
  if (ec) return std::unexpected(ec.message());
  return DiskSpace{.free_bytes = info.available, .total_bytes = info.capacity};
}

std::vector<std::string> FakePlatform::sync_log() const {
  std::lock_guard lock(mu_);
  return sync_log_;
}

namespace {

class ScriptedUdpSocket final : public UdpSocket {
 public:
  explicit ScriptedUdpSocket(FakePlatform::UdpScript script) : script_(std::move(script)) {}

  std::expected<void, std::string> connect(const std::string&, uint16_t) override {
    if (script_.connect_error) return std::unexpected(*script_.connect_error);
    return {};
  }
  std::expected<void, std::string> send(std::span<const uint8_t>) override {
    if (script_.send_error) return std::unexpected(*script_.send_error);
    return {};
  }
  std::expected<std::optional<size_t>, std::string> receive(std::span<uint8_t> buffer,
                                                             std::chrono::milliseconds) override {
    if (script_.receive_error) return std::unexpected(*script_.receive_error);
    if (next_ >= script_.replies.size()) return std::nullopt;
    const auto& reply = script_.replies[next_++];
    const size_t n = std::min(reply.size(), buffer.size());
    std::copy_n(reply.begin(), n, buffer.begin());
    return n;
  }

 private:
  FakePlatform::UdpScript script_;
  size_t next_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<UdpSocket>, std::string> FakePlatform::open_udp_socket() const {
  if (udp.open_error) return std::unexpected(*udp.open_error);
  return std::make_unique<ScriptedUdpSocket>(udp);
}

std::expected<ProcessOutput, std::string> FakePlatform::run_captured(const std::string& program,
                                                                     const std::vector<std::string>& args) const {
  ProcessRun run{program, args};
  {
    std::lock_guard lock(mu_);
    runs_.push_back(run);
  }
  if (!process_handler) return std::unexpected(std::string("no such program in the fake platform"));
  return process_handler(run);
}

std::vector<FakePlatform::ProcessRun> FakePlatform::process_runs() const {
  std::lock_guard lock(mu_);
  return runs_;
}

// --- diagnostics ------------------------------------------------------------------------

Platform::LocalTime FakePlatform::local_time(std::chrono::system_clock::time_point when) const {
  using namespace std::chrono;
  const auto local = floor<seconds>(when) + utc_offset;
  const auto day = floor<days>(local);
  const year_month_day ymd(day);
  const hh_mm_ss hms(local - day);
  return {int(ymd.year()),          int(unsigned(ymd.month())), int(unsigned(ymd.day())),
          int(hms.hours().count()), int(hms.minutes().count()), int(hms.seconds().count())};
}

// --- game launch and the URL-scheme registration ----------------------------------------

std::expected<void, std::string> FakePlatform::start_detached(const std::string& program,
                                                            const std::vector<std::string>& args) const {
  std::lock_guard lock(mu_);
  detached_.push_back({program, args});
  if (start_error) return std::unexpected(*start_error);
  return {};
}

std::vector<FakePlatform::ProcessRun> FakePlatform::detached_starts() const {
  std::lock_guard lock(mu_);
  return detached_;
}

std::vector<std::string> FakePlatform::running_executable_names() const {
  std::lock_guard lock(mu_);
  return running_names_;
}

void FakePlatform::set_running_executable_names(std::vector<std::string> names) {
  std::lock_guard lock(mu_);
  running_names_ = std::move(names);
}

std::expected<fs::path, std::string> FakePlatform::executable_path() const {
  if (!own_executable) return std::unexpected(own_executable_error);
  return *own_executable;
}

std::expected<void, std::string> FakePlatform::register_url_schemes(std::span<const std::string> schemes,
                                                                  const fs::path& exe) const {
  std::lock_guard lock(mu_);
  if (register_error) return std::unexpected(*register_error);
  for (const auto& s : schemes) schemes_[s] = exe;
  return {};
}

std::expected<void, std::string> FakePlatform::unregister_url_schemes(std::span<const std::string> schemes) const {
  std::lock_guard lock(mu_);
  if (unregister_error) return std::unexpected(*unregister_error);
  for (const auto& s : schemes) schemes_.erase(s);
  return {};
}

std::map<std::string, fs::path> FakePlatform::url_schemes() const {
  std::lock_guard lock(mu_);
  return schemes_;
}

// --- links ---------------------------------------------------------------------------------

std::expected<void, std::string> FakePlatform::make_dir_link(const fs::path& target, const fs::path& link) const {
  if (dir_link_error) return std::unexpected(*dir_link_error);
  std::error_code ec;
  fs::create_directory_symlink(fs::absolute(target), link, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<void, std::string> FakePlatform::hard_link_or_copy(const fs::path& from, const fs::path& to) const {
  if (hard_link_hook) {
    if (auto error = hard_link_hook(from, to)) return std::unexpected(*error);
  }
  std::error_code ec;
  fs::create_hard_link(from, to, ec);
  // Another file system (a test's own mount) gets a copy, as on the real back end.
  if (ec == std::errc::cross_device_link) {
    ec.clear();
    if (fs::is_symlink(from, ec)) {
      fs::copy_symlink(from, to, ec);
    } else if (!ec) {
      fs::copy_file(from, to, fs::copy_options::none, ec);
    }
  }
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<void, std::string> FakePlatform::remove_link(const fs::path& path) const {
  std::error_code ec;
  fs::remove(path, ec);  // unlinks a link itself, removes only an empty directory
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::optional<fs::path> FakePlatform::dir_link_target(const fs::path& path) const {
  std::error_code ec;
  if (!fs::is_symlink(path, ec)) return std::nullopt;
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return std::nullopt;
  return target;
}

}  // namespace tw::platform

namespace tw::platform {
namespace {

class FakeOwnFolder final : public OwnFolder {
 public:
  FakeOwnFolder(const FakePlatform& platform, fs::path path) : platform_(platform), path_(std::move(path)) {}

  const fs::path& path() const override { return path_; }

  std::expected<std::unique_ptr<OwnFolder>, std::string> folder(const fs::path& name, bool create) const override {
    const fs::path at = path_ / name;
    std::error_code ec;
    if (create) fs::create_directory(at, ec);
    const auto status = fs::symlink_status(at, ec);
    if (fs::is_symlink(status)) return std::unexpected(name.string() + " is a link, not a folder");
    if (!fs::is_directory(status)) {
      return std::unexpected(ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message());
    }
    return std::make_unique<FakeOwnFolder>(platform_, at);
  }

  std::expected<std::vector<DirEntry>, std::string> entries() const override {
    std::error_code ec;
    fs::directory_iterator it(path_, ec);
    if (ec) return std::unexpected(ec.message());
    std::vector<DirEntry> out;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      const auto status = it->symlink_status(entry_ec);
      DirEntry entry{.path = it->path()};
      if (fs::is_symlink(status)) {
        entry.kind = EntryKind::link;
      } else if (fs::is_directory(status)) {
        entry.kind = EntryKind::directory;
      } else if (fs::is_regular_file(status)) {
        entry.kind = EntryKind::file;
        entry.size = it->file_size(entry_ec);
      }
      out.push_back(std::move(entry));
    }
    if (ec) return std::unexpected(ec.message());
    return out;
  }

  std::optional<fs::path> link_target(const fs::path& name) const override {
    return platform_.dir_link_target(path_ / name);
  }

  std::expected<void, std::string> remove_link(const fs::path& name) const override {
    std::error_code ec;
    const auto status = fs::symlink_status(path_ / name, ec);
    if (!fs::exists(status)) return {};
    if (!fs::is_symlink(status) && !fs::is_directory(status)) return std::unexpected(name.string() + " is not a link");
    return remove_entry(name);
  }

  std::expected<void, std::string> remove_entry(const fs::path& name) const override {
    std::error_code ec;
    fs::remove(path_ / name, ec);  // a link itself; a folder only when empty
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  std::expected<void, std::string> make_dir_link(const fs::path& target, const fs::path& name) const override {
    return platform_.make_dir_link(target, path_ / name);
  }

  std::expected<void, std::string> copy_new(const fs::path& source, const fs::path& name) const override {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path_ / name, ec))) {
      return std::unexpected(std::make_error_code(std::errc::file_exists).message());
    }
    fs::copy_file(source, path_ / name, fs::copy_options::none, ec);
    if (ec) return std::unexpected(ec.message());
    return {};
  }

  std::expected<void, std::string> hard_link_or_copy(const fs::path& from, const fs::path& name) const override {
    return platform_.hard_link_or_copy(from, path_ / name);
  }

 private:
  const FakePlatform& platform_;
  fs::path path_;
};

}  // namespace

std::expected<std::unique_ptr<OwnFolder>, std::string> FakePlatform::open_own_folder(const fs::path& path) const {
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    return std::unexpected(ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message());
  }
  return std::make_unique<FakeOwnFolder>(*this, path);
}

}  // namespace tw::platform
