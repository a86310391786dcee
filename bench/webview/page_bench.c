/* Runs a benchmark page in WebKitGTK as the launcher's window runs its page: the engine settings
 * that only the environment carries (the JavaScript interpreter without its JIT, no GPU) and the
 * web view's own settings of the window. The page ends the run by giving itself a title other than
 * "running…", which is printed (exit 0).
 * Gives up after 300 s (exit 1).
 *
 *   page_bench file.html      (under a display; bench scripts start Xvfb) */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <glib-unix.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int status = 1;

static void titled(GObject *view, GParamSpec *property, gpointer data) {
  (void)property; (void)data;
  const char *title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (!title || !*title || strncmp(title, "running", 7) == 0) return;
  printf("%s\n", title);
  fflush(stdout);
  status = 0;
  gtk_main_quit();
}

static gboolean give_up(gpointer data) {
  (void)data;
  fprintf(stderr, "page_bench: no \"done\" within 300 s\n");
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: page_bench file.html\n");
    return 2;
  }
  /* As the window sets them before the engine starts (src/shell/engine_environment.cpp). */
  setenv("GDK_GL", "disable", 0);
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", 0);
  setenv("JSC_useJIT", "0", 0);
  gtk_init(&argc, &argv);

  /* The window's web view settings (src/shell/main_window.cpp). */
  WebKitSettings *settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "javascript-can-access-clipboard", TRUE, "enable-back-forward-navigation-gestures", FALSE,
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-write-console-messages-to-stdout", FALSE, NULL);
  webkit_web_context_set_cache_model(webkit_web_context_get_default(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, NULL));
  g_signal_connect(view, "notify::title", G_CALLBACK(titled), NULL);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_widget_show_all(window);

  char *path = realpath(argv[1], NULL);
  if (!path) {
    fprintf(stderr, "page_bench: no such file %s\n", argv[1]);
    return 2;
  }
  char *uri = g_filename_to_uri(path, NULL, NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  free(path);
  g_timeout_add_seconds(300, give_up, NULL);
  gtk_main();
  return status;
}
