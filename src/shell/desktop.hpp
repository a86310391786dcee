// The desktop around the window: the default program for an address, the clipboard, and native
// dialogs.
// Dialogs are modal to the main window and answer through their callback (no nested loop).
//
// Thread safety: main thread only.
#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::shell {

// Opens `url` in the user's default browser or mail program, started without the environment
// variables named in `leave_out`. Error: the desktop's text.
std::expected<void, std::string> open_in_default_program(const std::string& url,
                                                         const std::vector<std::string>& leave_out);

// Puts `text` on the clipboard that Ctrl+V pastes from. The window owns it until another
// program takes it. Error: text that is not UTF-8, which GTK would refuse.
std::expected<void, std::string> copy_to_clipboard(const std::string& text);

void show_message_dialog(GtkWindow* parent, const std::string& text, std::function<void()> done);
void show_confirm_dialog(GtkWindow* parent, const std::string& text, std::function<void(bool)> done);
// The chosen folder's path, or nothing when the picker was cancelled.
void show_folder_picker(GtkWindow* parent, const std::string& title,
                        std::function<void(std::optional<std::string>)> done);

}  // namespace tw::shell
