// The launcher's window where it has no web view of its own (Windows): the page, served on
// loopback, shown in an application window of the system's browser, and the few desktop
// services such a page cannot reach itself. Implemented for Windows (platform/windows/
// browser_window.cpp); the Linux launcher has its own window and does not use this.
//
// Thread safety: every function may be called from any thread; `pick_folder_dialog` blocks
// its caller until the player answers.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::platform {

// Opens `url` in an application window (no tabs, no address bar) of Microsoft Edge, else of
// Google Chrome, each found through the App Paths registration (the user's, then the
// machine's), with the browser profile kept in `profile_dir` (apart from the player's own, so
// no extension of theirs sees the page). With neither installed, opens `url` in the default
// browser. Returns the program that was started ("msedge.exe", "chrome.exe" or "the default
// browser"). Error: the system's text when nothing could be started.
std::expected<std::string, std::string> open_browser_window(const std::string& url,
                                                            const std::filesystem::path& profile_dir);

// Opens `url` with the user's default program for its scheme. Error: the system's text.
std::expected<void, std::string> open_in_default_browser(const std::string& url);

// The system's folder picker, titled `title`: the chosen folder's path, or nothing when the
// player cancelled. Error: the system's text when the picker could not be shown.
std::expected<std::optional<std::string>, std::string> pick_folder_dialog(const std::string& title);

// Makes the listening socket `socket` (a SOCKET) the only user of its address: another
// program can neither bind it beside this one nor take its connections, and binding fails where
// another program already listens. Best effort (an option that cannot be set leaves the
// socket's defaults, and binding then says whether the port is free).
void use_address_exclusively(std::uintptr_t socket);

// Calls `on_close` (on a thread of its own) when the system asks this program to close: a
// close request to its windows (such as `taskkill` without /F) or the session ending. A program
// without a console of its own has no Ctrl+C; this is how it is asked to end. Error: the
// system's text when the hidden window that receives the request could not be made.
std::expected<void, std::string> on_close_request(std::function<void()> on_close);

// This program's arguments as UTF-8, its own path first (the C runtime's `argv` is in the
// system's code page, which cannot hold every character of a link).
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace tw::platform
