#include "devhost/options.hpp"

#include <charconv>

namespace tw::devhost {
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (flag == "--list-commands") {
      options.list_commands = true;
      continue;
    }
    if (i + 1 >= args.size()) return std::unexpected("missing value after " + std::string(flag));
    const std::string_view value = args[++i];
    if (flag == "--port") {
      int port = -1;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size() || port < 0 || port > 65535) {
        return std::unexpected("invalid port: " + std::string(value));
      }
      options.port = port;
    } else if (flag == "--battlemetrics") {
      options.endpoints.battlemetrics = app::base_url(value);
    } else if (flag == "--directory-limits") {
      options.endpoints.directory_limits = app::parse_directory_limits(value);
      if (!options.endpoints.directory_limits) {
        return std::unexpected("--directory-limits takes S/M (requests a second and a minute), not " + std::string(value));
      }
    } else if (flag == "--workshop") {
      options.endpoints.workshop = app::base_url(value);
    } else if (flag == "--update-endpoint") {
      options.endpoints.update_endpoint = std::string(value);
    } else if (flag == "--update-pubkey") {
      options.update_pubkey = std::string(value);
    } else if (flag == "--update-target") {
      if (value.empty()) return std::unexpected("--update-target needs a file");
      options.update_target = std::filesystem::absolute(std::filesystem::path(value));
    } else if (flag == "--secrets") {
      if (value == "memory") {
        options.secrets = Secrets::Memory;
      } else if (value == "system") {
        options.secrets = Secrets::System;
      } else {
        return std::unexpected("--secrets takes memory or system, not " + std::string(value));
      }
    } else if (flag == "--ui-dir") {
      if (value.empty()) return std::unexpected("--ui-dir needs a folder");
      options.ui_dir = std::filesystem::path(value);
    } else {
      return std::unexpected("unknown option: " + std::string(flag));
    }
  }
  return options;
}

}  // namespace tw::devhost
