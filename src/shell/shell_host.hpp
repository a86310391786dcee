// The window's side of the page's shell calls: window controls, dialogs, the external opener,
// the clipboard and restart, over the main window.
//
// Thread safety: main thread only (the page channel calls it there).
#pragma once

#include "bridge/page_channel.hpp"
#include "shell/main_window.hpp"

namespace tw::shell {

class ShellHost final : public bridge::WindowHost {
 public:
  explicit ShellHost(MainWindow& window) : window_(window) {}

  void window_control(bridge::WindowAction action) override { window_.control(action); }
  void pick_folder(const std::string& title, std::function<void(std::optional<std::string>)> done) override;
  void show_message(const std::string& text, std::function<void()> done) override;
  void ask_confirm(const std::string& text, std::function<void(bool)> done) override;
  std::expected<void, std::string> open_external(const std::string& url) override;
  std::expected<void, std::string> copy_text(const std::string& text) override;
  // A fresh start with no arguments: a join link that started this run must not come back.
  std::expected<void, std::string> restart() override;

 private:
  MainWindow& window_;
};

}  // namespace tw::shell
