#include "shell/desktop.hpp"

#include <memory>
#include <utility>

#include "tw/core/utf8.hpp"
#include "tw/platform/host_environment.hpp"

namespace tw::shell {
namespace {

template <class F>
struct Pending {
  F done;
};

GtkWidget* message_box(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const std::string& text) {
  // The text goes in as an argument, never as a format string.
  GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), "TWLauncher");
  return dialog;
}

}  // namespace

std::expected<void, std::string> open_in_default_program(const std::string& url,
                                                         const std::vector<std::string>& leave_out) {
  GAppLaunchContext* context = g_app_launch_context_new();
  for (const std::string& name : leave_out) g_app_launch_context_unsetenv(context, name.c_str());
  // From a portable bundle: the system's own library path and module folders, not the bundle's.
  for (const auto& [name, value] : platform::host_environment_changes()) {
    if (value) g_app_launch_context_setenv(context, name.c_str(), value->c_str());
    else g_app_launch_context_unsetenv(context, name.c_str());
  }
  GError* error = nullptr;
  const bool opened = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (opened) return {};
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return std::unexpected("Cannot open " + url + " (" + text + ")");
}

void show_message_dialog(GtkWindow* parent, const std::string& text, std::function<void()> done) {
  GtkWidget* dialog = message_box(parent, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
  auto* pending = new Pending<std::function<void()>>{std::move(done)};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint, gpointer data) {
        auto* p = static_cast<Pending<std::function<void()>>*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
        if (p->done) std::exchange(p->done, nullptr)();
      }),
      pending, +[](gpointer data, GClosure*) { delete static_cast<Pending<std::function<void()>>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

void show_confirm_dialog(GtkWindow* parent, const std::string& text, std::function<void(bool)> done) {
  GtkWidget* dialog = message_box(parent, GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text);
  auto* pending = new Pending<std::function<void(bool)>>{std::move(done)};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* p = static_cast<Pending<std::function<void(bool)>>*>(data);
        gtk_widget_destroy(GTK_WIDGET(d));
        if (p->done) std::exchange(p->done, nullptr)(response == GTK_RESPONSE_OK);
      }),
      pending, +[](gpointer data, GClosure*) { delete static_cast<Pending<std::function<void(bool)>>*>(data); },
      G_CONNECT_DEFAULT);
  gtk_widget_show(dialog);
}

std::expected<void, std::string> copy_to_clipboard(const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return std::unexpected("Cannot copy (the text is not valid UTF-8)");
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Offer the text to a clipboard manager too, so it outlives the window where one runs.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

void show_folder_picker(GtkWindow* parent, const std::string& title,
                        std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      title.empty() ? "Choose a folder" : title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Select",
      "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  using Done = std::function<void(std::optional<std::string>)>;
  auto* pending = new Pending<Done>{std::move(done)};
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        auto* p = static_cast<Pending<Done>*>(data);
        std::optional<std::string> folder;
        if (response == GTK_RESPONSE_ACCEPT) {
          if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
            folder = core::path_text_from_bytes(name);  // the page carries text; see utf8.hpp
            g_free(name);
          }
        }
        if (p->done) std::exchange(p->done, nullptr)(std::move(folder));
        g_object_unref(d);  // the reference taken at creation
      }),
      pending, +[](gpointer data, GClosure*) { delete static_cast<Pending<Done>*>(data); }, G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace tw::shell
