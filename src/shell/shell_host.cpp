#include "shell/shell_host.hpp"

#include <cstdio>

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
  return open_in_default_program(url);
}

std::expected<void, std::string> ShellHost::restart() {
  std::fflush(nullptr);
  return platform::restart_self();
}

}  // namespace tw::shell
