// The script injected into the page as `window.__TW_SHELL__`: the page's only door to the native
// side, with one shape whatever hosts the page. It is written in TypeScript beside the page
// (ui/src/lib/bridge/transports/) and built by the page's build into one file that is embedded
// with the page's other files; this side fills in the values of the program that serves it:
// its version and which transport it talks through.
//
// The shape (every method's promise rejects with one string):
//   version                      the program's version (the project version)
//   gameMode                     true in the Steam Deck's Game Mode (decided from the
//                                environment when the program started)
//   invoke(command, args)        → Promise<result>, rejects with the command's error string
//   listen(event, handler)       → unlisten(); handler(payload) for every event of that name
//   windowControl(action)        → Promise<void>; "minimize" | "maximize" (a toggle; also
//                                  "toggleMaximize") | "close" | "drag" (on a primary-button
//                                  mousedown in the title bar: moves the window with the
//                                  pointer; also "startDragging") | "hide" | "show" |
//                                  "fullscreen" | "unfullscreen"
//   pickFolder(title)            → Promise<string | null>
//   message(text)                → Promise<void>
//   confirm(text)                → Promise<boolean>
//   openExternal(url)            → Promise<void>
//   copyText(text)               → Promise<void>; the text on the clipboard (the window's own in
//                                  the window, the browser's in the devhost)
//   restart()                    → Promise<void>
//   checkUpdate()                → Promise<{available: boolean, ...}>; an offered update also has
//                                  version, currentVersion, notes, date and
//                                  downloadAndInstall(onEvent) → Promise<void>, which calls
//                                  onEvent({event:"Started",data:{contentLength}}),
//                                  ({event:"Progress",data:{chunkLength}}), ({event:"Finished"})
//
// The embedded asset table is the program's (page/assets.hpp): a program that calls
// shell_script links the page's assets.
//
// Pure functions over constant data; safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/version.hpp"

namespace tw::bridge {

// Where the page's build puts the script, among the page's files.
inline constexpr std::string_view kShellScriptPath = "/tw-shell.js";
// The name in the built script that the settings object replaces; the build makes sure it
// occurs exactly once.
inline constexpr std::string_view kShellSettingsName = "__TW_SHELL_SETTINGS__";

inline constexpr char kWindowMessageHandler[] = "twShell";

// The loopback transport serves a page over HTTP from inside the program: commands as
// POST /api/invoke/<command> with the bearer token, events from one EventSource on
// /api/events, the updater as POST /api/update/check and /api/update/install (with the
// download events as "update-download" events on the stream).
//
// In the devhost the token comes from the page address (?token=…) and is kept in session
// storage so a reload of another route keeps working; it is never written into the served page.
// There is no window: dialogs are the browser's own, the folder picker answers null, window
// control does nothing, a restart is only recorded by the devhost.
//
// For the launcher's own window in the system browser (`browser_window`) the folder picker and
// the external opener are the native side's (POST /api/pick-folder {"title"} → path or null,
// POST /api/open-external {"url"}), and window control "close" and a finished restart close the
// browser window when the browser allows it. `host_name` names the server in the message of a
// refused call.
struct LoopbackFeatures {
  std::string host_name = "devhost";
  // Also: the page is opened with a one-time code that it exchanges for a session cookie
  // (POST /api/session), not with the token.
  bool browser_window = false;
};

// Which transport the script talks through. The window's sends messages to the web view's
// script-message handler kWindowMessageHandler, answered by the native side through each
// message's reply, with pushes as the reply of a standing wait (see page_channel.hpp for the
// formats); each document tags its calls with a random session, so a late push meant for a
// previous document never reaches a call of the current one.
struct Transport {
  enum class Kind { Window, Loopback };
  Kind kind = Kind::Loopback;
  LoopbackFeatures loopback;
};

Transport devhost_transport();
Transport loopback_transport(const LoopbackFeatures& features);
Transport window_transport();

struct ShellScriptOptions {
  std::string version = app::kAppVersion;
  Transport transport = devhost_transport();
  // The window runs in the Steam Deck's Game Mode (see app/steam/game_mode.hpp).
  bool game_mode = false;
};

// `built` with its settings name replaced by the options' settings as a JSON object that can
// end neither an inline <script> element nor a line; nothing when `built` does not hold the
// name exactly once.
std::optional<std::string> fill_shell_script(std::string_view built, const ShellScriptOptions& options);

// The whole script, from the embedded build: defines `window.__TW_SHELL__` once (read-only);
// running it again is a no-op. A build that carries no usable script gets none: the page then
// says that nothing answers its commands.
std::string shell_script(const ShellScriptOptions& options);

}  // namespace tw::bridge
