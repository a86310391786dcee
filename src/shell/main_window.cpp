#include "shell/main_window.hpp"

#include <cstdio>
#include <memory>

#include "bridge/external_links.hpp"
#include "bridge/shell_script.hpp"
#include "page/assets.hpp"
#include "shell/desktop.hpp"
#include "shell/main_loop.hpp"
#include "shell/page_scheme.hpp"
#include "shell/page_trace.hpp"
#include "shell/trace.hpp"

namespace tw::shell {
namespace {

constexpr int kWidth = 1280, kHeight = 800;
constexpr int kMinWidth = 1080, kMinHeight = 700;

// The page reads a pad through the Gamepad API (the engine's, over libmanette). It is on by
// default in this engine; set it anyway, so a build that ships it off still answers.
void enable_gamepads(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), "Gamepads") == 0) {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
}

// The page's own icon as the window's.
void set_icon(GtkWindow* window) {
  const page::Asset* icon = page::find_asset("/TWlogo-small.png");
  if (!icon) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  if (gdk_pixbuf_loader_write(loader, icon->begin, icon->bytes().size(), nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, pixbuf);
  } else {
    gdk_pixbuf_loader_close(loader, nullptr);
  }
  g_object_unref(loader);
}

// Black behind the page from the first frame, before the page has painted anything.
void paint_black(GtkWidget* widget) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #000000; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

std::string message_text(JSCValue* value) {
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// A string property of a message object, or "".
std::string property_text(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string out;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    out = text ? text : "";
    g_free(text);
  }
  g_object_unref(value);
  return out;
}

// A kept reply of the page's message, answerable and droppable from any thread: WebKit is only
// touched on the main thread. Dropped unanswered, WebKit settles the page's promise with
// undefined. The answer is made in the message's own context (the one WebKit keeps for
// messages) rather than in a second script engine of the window's.
bridge::PageReply page_reply(WebKitScriptMessageReply* reply, JSCValue* message) {
  struct Kept {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
  };
  std::shared_ptr<Kept> kept(new Kept{webkit_script_message_reply_ref(reply),
                                      JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))},
                             [](Kept* k) {
                               run_on_main([k] {
                                 webkit_script_message_reply_unref(k->reply);
                                 g_object_unref(k->context);
                                 delete k;
                               });
                             });
  return [kept = std::move(kept)](std::string text) {
    run_on_main([kept, text = std::move(text)] {
      // The message's JSON text, which the page reads with JSON.parse.
      JSCValue* value = jsc_value_new_string(kept->context, text.c_str());
      webkit_script_message_reply_return_value(kept->reply, value);
      g_object_unref(value);
    });
  };
}

}  // namespace

MainWindow::MainWindow(const WindowOptions& options)
    : start_url_(std::string(kPageStartUrl) + options.start_screen),
      launcher_only_variables_(options.launcher_only_variables),
      trace_reader_(options.traces) {
  WebKitWebContext* context = webkit_web_context_get_default();
  // One page, never navigated away from: no back-forward page cache to keep in memory.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_page_scheme(context);

  content_ = webkit_user_content_manager_new();
  const std::string page_pattern = std::string(kPageOrigin) + "/*";
  const char* only_the_page[] = {page_pattern.c_str(), nullptr};
  const auto listen = [this](const char* handler, const char* signal, GCallback callback) {
    g_signal_connect(content_, (std::string(signal) + "::" + handler).c_str(), callback, this);
  };
  const auto add_script = [this, &only_the_page](const char* source, WebKitUserScriptInjectionTime when) {
    WebKitUserScript* script =
        webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, when, only_the_page, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  };
  // The page's calls are answered through their replies, later and from any thread.
  listen(bridge::kWindowMessageHandler, "script-message-with-reply-received", G_CALLBACK(on_script_message));
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, bridge::kWindowMessageHandler,
                                                                         nullptr);
  add_script(options.shell_script.c_str(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  // Tests and benchmarks only: without a trace switched on, neither the program nor its handler.
  if (const auto traces = trace_script(options.traces)) {
    listen(kTraceMessageHandler, "script-message-received", G_CALLBACK(on_trace_message));
    webkit_user_content_manager_register_script_message_handler(content_, kTraceMessageHandler);
    add_script(traces->c_str(), WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START);
  } else if (options.traces.any()) {
    std::fputs("twlauncher: this build carries no trace program: the page's traces are off\n", stderr);
  }

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "javascript-can-access-clipboard", TRUE, "enable-back-forward-navigation-gestures", FALSE,
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-write-console-messages-to-stdout", options.traces.page_text ? TRUE : FALSE, nullptr);
  enable_gamepads(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                       content_, "settings", settings, nullptr));
  g_object_unref(settings);
  const GdkRGBA black{0, 0, 0, 1};
  webkit_web_view_set_background_color(view_, &black);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "button-release-event", G_CALLBACK(on_button), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, "TWLauncher");
  gtk_window_set_decorated(window_, FALSE);
  gtk_window_set_default_size(window_, kWidth, kHeight);
  GdkGeometry minimum{};
  minimum.min_width = kMinWidth;
  minimum.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  paint_black(GTK_WIDGET(window_));
  set_icon(window_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

MainWindow::~MainWindow() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    g_object_unref(content_);
  }
}

void MainWindow::load() { webkit_web_view_load_uri(view_, start_url_.c_str()); }

void MainWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }

void MainWindow::present() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

void MainWindow::control(bridge::WindowAction action) {
  if (!window_) return;
  switch (action) {
    case bridge::WindowAction::Minimize:
      gtk_window_iconify(window_);
      break;
    case bridge::WindowAction::ToggleMaximize:
      if (gtk_window_is_maximized(window_)) {
        gtk_window_unmaximize(window_);
      } else {
        gtk_window_maximize(window_);
      }
      break;
    case bridge::WindowAction::Close:
      gtk_window_close(window_);
      break;
    case bridge::WindowAction::Hide:
      gtk_widget_hide(GTK_WIDGET(window_));
      break;
    case bridge::WindowAction::Show:
      present();
      break;
    case bridge::WindowAction::Fullscreen:
      gtk_window_fullscreen(window_);
      break;
    case bridge::WindowAction::Unfullscreen:
      gtk_window_unfullscreen(window_);
      break;
    case bridge::WindowAction::Drag:
      // The page asks on mousedown, a moment after the press itself reached the web view;
      // start the move only while that press is still held, with its own position and time.
      if (primary_down_) {
        primary_down_ = false;  // the window manager takes the pointer from here
        gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_.button),
                                   static_cast<gint>(last_press_.x_root), static_cast<gint>(last_press_.y_root),
                                   last_press_.time);
      }
      break;
  }
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  const auto* self = static_cast<const MainWindow*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string uri = uri_text ? uri_text : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_page_url(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the web view: the page and its injected bridge never leave
  // the embedded origin. Links the user opens (new-window targets, ctrl- or shift-clicks,
  // plain clicks) with a browser or mail address go to the default program.
  if (bridge::opens_outside(uri) &&
      (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || webkit_navigation_action_is_user_gesture(action))) {
    open_in_default_program(uri, self->launcher_only_variables_);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED && w->on_page_changed_) w->on_page_changed_();
}

gboolean MainWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                       gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  // Only the embedded page speaks to the native side; anything else gets its undefined reply.
  const char* uri = w->view_ ? webkit_web_view_get_uri(w->view_) : nullptr;
  if (!uri || !is_page_url(uri) || !w->on_message_) return TRUE;
  w->on_message_(message_text(message), page_reply(reply, message));
  return TRUE;
}

void MainWindow::on_trace_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  JSCValue* message = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_object(message)) return;
  const std::string kind = property_text(message, "kind");
  if (auto line = w->trace_reader_.read(kind, property_text(message, "text"))) Trace::line(line->what, line->detail);
}

gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  const WebKitScriptDialogType kind = webkit_script_dialog_get_dialog_type(dialog);
  if (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const std::string text = webkit_script_dialog_get_message(dialog);
  webkit_script_dialog_ref(dialog);
  if (kind == WEBKIT_SCRIPT_DIALOG_ALERT) {
    show_message_dialog(w->window_, text, [dialog] {
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  } else {
    show_confirm_dialog(w->window_, text, [dialog](bool yes) {
      webkit_script_dialog_confirm_set_confirmed(dialog, yes);
      webkit_script_dialog_close(dialog);
      webkit_script_dialog_unref(dialog);
    });
  }
  return TRUE;
}

gboolean MainWindow::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  if (event->button == GDK_BUTTON_PRIMARY) {
    if (event->type == GDK_BUTTON_PRESS) {
      w->primary_down_ = true;
      w->last_press_ = *event;
    } else if (event->type == GDK_BUTTON_RELEASE) {
      w->primary_down_ = false;
    }
  }
  return FALSE;  // the page gets every click as usual
}

void MainWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<MainWindow*>(self);
  w->window_ = nullptr;
  w->view_ = nullptr;
  gtk_main_quit();
}

}  // namespace tw::shell
