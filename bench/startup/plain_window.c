/* The reference for the start-up benchmark: the plainest WebKitGTK window, a web view showing
 * a one-line page served from memory whose script posts a message at once. It prints the same
 * trace lines as the launcher ("twlauncher-trace: main|page-ready <epoch seconds>", and
 * "twlauncher-trace: page-timing first-contentful-paint <epoch seconds>" for its first frame with text, observed the
 * way the launcher observes its own), so the benchmark measures both the same way on the same
 * machine at the same time. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <glib-unix.h>

static void stamp(const char *what) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  fprintf(stderr, "twlauncher-trace: %s %lld.%06ld\n", what, (long long)ts.tv_sec, ts.tv_nsec / 1000);
}

static const char page[] =
    "<!doctype html><html><body style=\"background:#000;color:#fff\"><p>plain</p>"
    "<script>window.webkit.messageHandlers.ready.postMessage('')</script></body></html>";

static void serve(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  GInputStream *stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, NULL);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

static const char paint_script[] =
    "new PerformanceObserver(function (list) { list.getEntries().forEach(function (e) {"
    " window.webkit.messageHandlers.paint.postMessage(e.name + ' ' + ((performance.timeOrigin + e.startTime) / 1000).toFixed(6));"
    " }); }).observe({ type: 'paint', buffered: true });";

static void paint(WebKitUserContentManager *m, WebKitJavascriptResult *r, gpointer data) {
  (void)m; (void)data;
  char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
  fprintf(stderr, "twlauncher-trace: page-timing %s\n", text);
  g_free(text);
}

static void ready(WebKitUserContentManager *m, WebKitJavascriptResult *r, gpointer data) {
  (void)m; (void)r; (void)data;
  static gboolean once = FALSE;
  if (!once) stamp("page-ready");
  once = TRUE;
}

static gboolean quit(gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); return G_SOURCE_REMOVE; }

int main(int argc, char **argv) {
  stamp("main");
  gtk_init(&argc, &argv);
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), "plain", serve, NULL, NULL);
  WebKitUserContentManager *content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::ready", G_CALLBACK(ready), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "ready");
  g_signal_connect(content, "script-message-received::paint", G_CALLBACK(paint), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "paint");
  WebKitUserScript *observer = webkit_user_script_new(paint_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(content, observer);
  webkit_user_script_unref(observer);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, NULL));
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_unix_signal_add(15, quit, window);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "plain://page/");
  gtk_main();
  return 0;
}
