#include "shell/shell_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "shell/desktop.hpp"
#include "tw/platform/platform.hpp"

namespace tw::shell {

void ShellHost::pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) {
  show_folder_picker(window_.gtk_window(), title, std::move(done));
}

void ShellHost::show_message(const std::string& text, std::function<void()> done) {
  show_message_dialog(window_.gtk_window(), text, std::move(done));
}

void ShellHost::ask_confirm(const std::string& text, std::function<void(bool)> done) {
  show_confirm_dialog(window_.gtk_window(), text, std::move(done));
}

std::expected<void, std::string> ShellHost::open_external(const std::string& url) {
  return open_in_default_program(url, window_.launcher_only_variables());
}

std::expected<void, std::string> ShellHost::copy_text(const std::string& text) {
  return copy_to_clipboard(text);
}

std::expected<void, std::string> ShellHost::restart() {
  std::fflush(nullptr);
  // The new process decides afresh which engine variables it sets, and so which to leave out.
  const auto& own = window_.launcher_only_variables();
  std::vector<std::pair<std::string, std::string>> kept;
  for (const std::string& name : own) {
    if (const char* value = std::getenv(name.c_str())) kept.emplace_back(name, value);
    ::unsetenv(name.c_str());
  }
  auto restarted = platform::restart_self();
  for (const auto& [name, value] : kept) ::setenv(name.c_str(), value.c_str(), 1);  // still here: put them back
  return restarted;
}

}  // namespace tw::shell
