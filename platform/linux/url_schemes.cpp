#include "url_schemes.hpp"
#include "sys_error.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "tw/platform/durable_files.hpp"

namespace tw::platform::xdg {
namespace {

using posix::system_text;

constexpr std::string_view kDefaultGroup = "Default Applications";
constexpr std::string_view kSchemePrefix = "x-scheme-handler/";

// The path as one quoted Exec argument. Quoting rules first (inside double quotes a double
// quote, backquote, dollar sign and backslash take a backslash; a percent sign is doubled so
// it is not a field code), then the string-value escapes of the file, which double every
// backslash again and spell out control characters.
std::string exec_argument(std::string_view path) {
  std::string quoted;
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  std::string escaped = "\"";
  for (char c : quoted) {
    switch (c) {
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\t': escaped += "\\t"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped.push_back(c);
    }
  }
  return escaped + "\"";
}

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The group a header line opens, or nothing for other lines.
std::optional<std::string_view> group_of(std::string_view line) {
  const std::string_view t = trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return t.substr(1, t.size() - 2);
}

// Index of the scheme whose default `line` sets, or nothing.
std::optional<size_t> scheme_of(std::string_view line, std::span<const std::string> schemes) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  const std::string_view key = trim(line.substr(0, eq));
  if (!key.starts_with(kSchemePrefix)) return std::nullopt;
  for (size_t i = 0; i < schemes.size(); ++i) {
    if (key.substr(kSchemePrefix.size()) == schemes[i]) return i;
  }
  return std::nullopt;
}

std::string default_line(const std::string& scheme, std::string_view desktop_id) {
  return std::string(kSchemePrefix) + scheme + "=" + std::string(desktop_id);
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// The whole file; empty when there is none.
std::expected<std::string, std::string> read_text(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::string();
    return std::unexpected(path.string() + ": " + system_text(errno));
  }
  std::string text;
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return std::unexpected(path.string() + ": " + system_text(err));
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// Writes `text` to a sibling temporary file and renames it over `path`, so readers see the
// old or the new file, never a part. A symbolic link at `path` (a dotfile manager's) is kept:
// the file it points to is the one replaced.
std::expected<void, std::string> replace_file(const fs::path& path, const std::string& text) {
  std::error_code ec;
  fs::path target = path;
  if (fs::symlink_status(path, ec).type() == fs::file_type::symlink) {
    target = fs::weakly_canonical(path, ec);
    if (ec) return std::unexpected(path.string() + ": " + ec.message());
  }
  fs::create_directories(target.parent_path(), ec);
  if (ec) return std::unexpected(target.parent_path().string() + ": " + ec.message());

  const fs::path tmp = target.string() + ".tmp";
  // Flushed before the rename and the folder after it, so a power loss leaves the old or the
  // new file, not an empty one.
  if (auto written = platform::write_file_synced(tmp, text); !written) {
    ::unlink(tmp.c_str());
    return std::unexpected(target.string() + ": " + written.error());
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return std::unexpected(target.string() + ": " + system_text(err));
  }
  if (auto synced = platform::sync_path(target.parent_path()); !synced) {
    return std::unexpected(target.parent_path().string() + ": " + synced.error());
  }
  return {};
}

}  // namespace

std::string desktop_entry(std::span<const std::string> schemes, const fs::path& exe) {
  std::string mime;
  for (const auto& s : schemes) mime += std::string(kSchemePrefix) + s + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=TWLauncher\n"
         "Comment=Opens join links of game servers\n"
         "Exec=" +
         exec_argument(exe.native()) +
         " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" +
         mime + "\n";
}

std::string with_default_handlers(std::string_view mimeapps, std::span<const std::string> schemes,
                                  std::string_view desktop_id) {
  std::vector<std::string> out;
  std::vector<bool> written(schemes.size(), false);
  bool in_group = false;
  bool seen_group = false;
  size_t group_end = 0;  // where missing lines go: after the group's last non-blank line

  for (std::string_view line : split_lines(mimeapps)) {
    if (const auto group = group_of(line)) {
      in_group = *group == kDefaultGroup;
      out.emplace_back(line);
      if (in_group && !seen_group) {
        seen_group = true;
        group_end = out.size();
      }
      continue;
    }
    if (in_group) {
      if (const auto i = scheme_of(line, schemes)) {
        if (written[*i]) continue;  // a second default for the same scheme would be ambiguous
        written[*i] = true;
        out.push_back(default_line(schemes[*i], desktop_id));
        group_end = out.size();
        continue;
      }
      out.emplace_back(line);
      if (!trim(line).empty()) group_end = out.size();
      continue;
    }
    out.emplace_back(line);
  }

  std::vector<std::string> missing;
  for (size_t i = 0; i < schemes.size(); ++i) {
    if (!written[i]) missing.push_back(default_line(schemes[i], desktop_id));
  }
  if (!seen_group) {
    if (!out.empty() && !trim(out.back()).empty()) out.emplace_back();
    out.emplace_back("[" + std::string(kDefaultGroup) + "]");
    group_end = out.size();
  }
  out.insert(out.begin() + static_cast<std::ptrdiff_t>(group_end), missing.begin(), missing.end());
  return join_lines(out);
}

std::string without_default_handlers(std::string_view mimeapps, std::span<const std::string> schemes,
                                     std::string_view desktop_id) {
  std::vector<std::string> out;
  bool in_group = false;
  for (std::string_view line : split_lines(mimeapps)) {
    if (const auto group = group_of(line)) in_group = *group == kDefaultGroup;
    if (!in_group || !scheme_of(line, schemes)) {
      out.emplace_back(line);
      continue;
    }
    // The value is a list of desktop ids separated (and possibly ended) by ";".
    const auto eq = line.find('=');
    std::string_view rest = line.substr(eq + 1);
    std::vector<std::string_view> kept;
    bool ours = false;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      const std::string_view id = trim(rest.substr(0, semi));
      if (id == desktop_id) ours = true;
      else if (!id.empty()) kept.push_back(id);
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    if (!ours) {
      out.emplace_back(line);
      continue;
    }
    if (kept.empty()) continue;
    std::string rebuilt(line.substr(0, eq + 1));
    for (const auto id : kept) rebuilt += std::string(id) + ";";
    out.push_back(std::move(rebuilt));
  }
  return join_lines(out);
}

std::expected<void, std::string> register_schemes(const SchemeFiles& files, std::span<const std::string> schemes,
                                                  const fs::path& exe) {
  // The entry first, so a default never names a file that is not there.
  if (auto written = replace_file(files.applications_dir / kHandlerDesktopId, desktop_entry(schemes, exe)); !written) {
    return written;
  }
  auto current = read_text(files.mimeapps_list);
  if (!current) return std::unexpected(current.error());
  const std::string updated = with_default_handlers(*current, schemes, kHandlerDesktopId);
  if (updated == *current) return {};
  return replace_file(files.mimeapps_list, updated);
}

std::expected<void, std::string> unregister_schemes(const SchemeFiles& files, std::span<const std::string> schemes) {
  auto current = read_text(files.mimeapps_list);
  if (!current) return std::unexpected(current.error());
  if (!current->empty()) {
    const std::string updated = without_default_handlers(*current, schemes, kHandlerDesktopId);
    if (updated != *current) {
      if (auto written = replace_file(files.mimeapps_list, updated); !written) return written;
    }
  }
  const fs::path entry = files.applications_dir / kHandlerDesktopId;
  if (::unlink(entry.c_str()) != 0 && errno != ENOENT) return std::unexpected(entry.string() + ": " + system_text(errno));
  return {};
}

std::string menu_entry(const fs::path& start_program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=TWLauncher\n"
         "GenericName=Game launcher\n"
         "Comment=Find Arma Reforger servers, keep mod sets and start the game through Steam\n"
         "Exec=" +
         exec_argument(start_program.native()) +
         "\n"
         "Icon=" + kMenuIconName + "\n"
         "Terminal=false\n"
         "Categories=Game;\n";
}

std::expected<void, std::string> install_menu_entry(const fs::path& applications_dir, const fs::path& icons_dir,
                                                    const fs::path& bundle) {
  const fs::path icon = icons_dir / "hicolor" / "256x256" / "apps" / (std::string(kMenuIconName) + ".png");
  auto png = read_text(bundle / "share" / "twlauncher.png");
  if (!png) return std::unexpected(png.error());
  if (png->empty()) return std::unexpected((bundle / "share" / "twlauncher.png").string() + ": missing");
  // The icon first, so the entry never names an icon that is not there.
  if (auto written = replace_file(icon, *png); !written) return written;
  return replace_file(applications_dir / kMenuDesktopId, menu_entry(bundle / "twlauncher"));
}

std::expected<void, std::string> remove_menu_entry(const fs::path& applications_dir, const fs::path& icons_dir) {
  for (const fs::path& file :
       {applications_dir / kMenuDesktopId, icons_dir / "hicolor" / "256x256" / "apps" / (std::string(kMenuIconName) + ".png")}) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return std::unexpected(file.string() + ": " + system_text(errno));
  }
  return {};
}

}  // namespace tw::platform::xdg
