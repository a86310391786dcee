// The one main window: a frameless GTK window (the page draws its own title bar) holding the
// web view that shows the embedded page. It injects the shell script into the page before any
// of the page's scripts run, passes the page's messages on with their replies, keeps the web view on the page
// (other addresses go to the default browser or are refused), shows the page's alert and
// confirm boxes as native dialogs, and does the window controls. With a trace switched on it
// also injects the page's trace program and writes what it reports as trace lines.
//
// Thread safety: construct and use on the main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "bridge/page_channel.hpp"
#include "shell/page_trace.hpp"

namespace tw::shell {

struct WindowOptions {
  // The script that defines window.__TW_SHELL__ (with the window transport).
  std::string shell_script;
  // The page's traces for tests and benchmarks; none is on in ordinary use.
  PageTraces traces;
  // The screen the page opens on ("" for Home; benchmarks only).
  std::string start_screen;
  // Environment variables meant for this process only, left out of programs opened for the user.
  std::vector<std::string> launcher_only_variables;
};

class MainWindow {
 public:
  explicit MainWindow(const WindowOptions& options);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Where the page's messages go, each with its reply (which may be answered or dropped on any
  // thread), and who hears that a new document started.
  void on_message(std::function<void(std::string_view, bridge::PageReply)> handler) { on_message_ = std::move(handler); }
  void on_page_changed(std::function<void()> handler) { on_page_changed_ = std::move(handler); }

  // Starts loading the page (the window need not be shown yet).
  void load();
  void show();
  // Un-minimises the window, raises it and gives it the keyboard focus.
  void present();
  void control(bridge::WindowAction action);

  GtkWindow* gtk_window() const { return window_; }
  const std::vector<std::string>& launcher_only_variables() const { return launcher_only_variables_; }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static void on_trace_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::function<void(std::string_view, bridge::PageReply)> on_message_;
  std::function<void()> on_page_changed_;
  std::string start_url_;
  std::vector<std::string> launcher_only_variables_;
  PageTraceReader trace_reader_;

  // The primary button's last press on the page, for moving the window from the title bar.
  bool primary_down_ = false;
  GdkEventButton last_press_{};
};

}  // namespace tw::shell
