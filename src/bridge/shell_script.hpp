// The script injected into the page as `window.__TW_SHELL__`: the page's only door to the native
// side, with one shape whatever hosts the page. A common part fixes the shape; a transport
// part (the devhost's loopback HTTP, or the window's script-message channel) does the work.
//
// The shape (every method's promise rejects with one string):
//   version                      the program's version (the project version)
//   invoke(command, args)        → Promise<result>, rejects with the command's error string
//   listen(event, handler)       → unlisten(); handler(payload) for every event of that name
//   windowControl(action)        → Promise<void>; "minimize" | "maximize" (a toggle; also
//                                  "toggleMaximize") | "close" | "drag" (on a primary-button
//                                  mousedown in the title bar: moves the window with the
//                                  pointer; also "startDragging")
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
// A transport is a JavaScript expression giving an object with every method above except
// `version`.
//
// Pure functions; safe on any thread.
#pragma once

#include <string>

#include "app/version.hpp"

namespace tw::bridge {

// The devhost's transport: commands as POST /api/invoke/<command> with the bearer token,
// events from one EventSource on /api/events. The token comes from the page address
// (?token=…) and is kept in session storage so a reload of another route keeps working;
// it is never written into the served page. No window: dialogs are the browser's own, the
// folder picker answers null, window control does nothing, a restart is only recorded by the
// devhost. The updater is the devhost's (POST /api/update/check and /api/update/install, with
// the download events as "update-download" events on the stream).
std::string devhost_transport();

// The same loopback transport for a page that is the launcher's own window in the system
// browser (`browser_window`): the folder picker and the external opener are the native side's
// (POST /api/pick-folder {"title"} → path or null, POST /api/open-external {"url"}), window
// control "close" and a finished restart close the browser window when the browser allows it.
// `host_name` names the server in the message of a refused call.
struct LoopbackFeatures {
  std::string host_name = "devhost";
  // Also: the page is opened with a one-time code that it exchanges for a session cookie
  // (POST /api/session), not with the token.
  bool browser_window = false;
};
std::string loopback_transport(const LoopbackFeatures& features);

// The window's transport: messages to the web view's script-message handler
// kWindowMessageHandler (window.webkit.messageHandlers.twShell), answered by the native side
// through window.__TW_SHELL_DELIVER__ (see page_channel.hpp for both formats). Each document
// tags its calls with a random session, so a late answer meant for a previous document never
// settles a call of the current one.
std::string window_transport();

inline constexpr char kWindowMessageHandler[] = "twShell";

struct ShellScriptOptions {
  std::string version = app::kAppVersion;
  std::string transport = devhost_transport();
};

// The whole script: defines `window.__TW_SHELL__` once (read-only); running it again is a no-op.
std::string shell_script(const ShellScriptOptions& options);

}  // namespace tw::bridge
