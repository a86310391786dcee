// Runs a benchmark page (servers-filter.mjs --html) in WebKitGTK and prints the page's title once
// the page writes its result there. Not part of the build; for measuring the web view by hand:
//
//   cc -O1 -o /tmp/webkit-title bench/ui/webkit-title.c $(pkg-config --cflags --libs webkit2gtk-4.1)
//   node bench/ui/servers-filter.mjs --html /tmp/servers-bench.html
//   JSC_useJIT=0 GDK_GL=disable WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/null \
//     xvfb-run -a -s "-screen 0 1280x800x24" /tmp/webkit-title file:///tmp/servers-bench.html | tr '|' '\n'
//
// The environment is the one the window sets for its engine (scripts without a JIT).
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static void on_title(WebKitWebView *view, GParamSpec *spec, gpointer data) {
  const char *title = webkit_web_view_get_title(view);
  if (title && strncmp(title, "median", 6) == 0) {
    printf("%s\n", title);
    fflush(stdout);
    gtk_main_quit();
  }
}

static gboolean give_up(gpointer data) {
  fprintf(stderr, "no result within five minutes\n");
  gtk_main_quit();
  return FALSE;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s file:///path/to/page.html\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  WebKitWebView *view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(view, argv[1]);
  g_timeout_add_seconds(300, give_up, NULL);
  gtk_main();
  return 0;
}
