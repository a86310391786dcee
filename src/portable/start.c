/* The start program of the portable bundle: `twlauncher/twlauncher`, the file a player runs (and
 * what a Steam shortcut or a desktop entry points at). It needs nothing but the C library, so it
 * runs on any x86-64 Linux with glibc, even one without a shell, and it does only this: it finds
 * its bundle from its own path, points the dynamic loader and the libraries' module, schema, icon
 * and font look-ups into the bundle, and runs the launcher there with the player's arguments.
 *
 * Libraries that belong to the system's graphics and display stack (GL, EGL, Mesa, DRM, the X
 * and Wayland client libraries) are in the bundle only as a fallback, one folder per library
 * under lib/host-first/: a system that has its own copy keeps using it, so the host's GPU driver
 * is the one that draws. libstdc++ and libgcc_s are there too and taken from the bundle only when
 * the system's are missing or older than the build's (a newer host driver may need a newer one).
 *
 * The variables set here are meant for the launcher and WebKit's helpers only. Each one's value
 * from before is kept in TWLAUNCHER_HOST_<name> ("+" and the value, or "-" when it was unset), so
 * that the launcher gives the programs it starts for the player (Steam, the browser) the
 * system's own environment, and so that a restart through this program starts from it again.
 *
 * WebKit looks for its helper processes at a path fixed when it was built; the bundled library
 * carries "./lib/webkit2gtk-4.1" there instead, so the launcher runs with the bundle as its
 * working folder. Nothing else in the launcher depends on the working folder. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Where distributions keep their x86-64 libraries. */
static const char *const kSystemLibDirs[] = {
    "/usr/lib/x86_64-linux-gnu", "/lib/x86_64-linux-gnu", "/usr/lib64", "/lib64", "/usr/lib", "/lib", NULL,
};

static void die(const char *what) {
  fprintf(stderr, "twlauncher: %s (%s)\n", what, strerror(errno));
  exit(127);
}

/* A growing string; allocation failure ends the program. */
typedef struct {
  char *s;
  size_t len, cap;
} Text;

static void add(Text *t, const char *piece) {
  const size_t n = strlen(piece);
  if (t->len + n + 1 > t->cap) {
    t->cap = (t->len + n + 1) * 2;
    t->s = realloc(t->s, t->cap);
    if (!t->s) die("out of memory");
  }
  memcpy(t->s + t->len, piece, n + 1);
  t->len += n;
}

static void add_dir(Text *t, const char *dir) {
  if (t->len > 0) add(t, ":");
  add(t, dir);
}

static char *join(const char *a, const char *b) {
  char *out = NULL;
  if (asprintf(&out, "%s/%s", a, b) < 0) die("out of memory");
  return out;
}

/* The system's own copy of the library named `soname`, resolved to its file, or NULL. */
static char *system_copy(const char *soname) {
  for (int i = 0; kSystemLibDirs[i]; ++i) {
    char *candidate = join(kSystemLibDirs[i], soname);
    char *real = realpath(candidate, NULL);
    free(candidate);
    if (real) return real;
  }
  return NULL;
}

/* The minor number of a libstdc++ file name "libstdc++.so.6.0.NN", or -1. */
static int cxx_minor(const char *path) {
  const char *base = strrchr(path, '/');
  base = base ? base + 1 : path;
  const char *lead = "libstdc++.so.6.0.";
  if (strncmp(base, lead, strlen(lead)) != 0) return -1;
  return atoi(base + strlen(lead));
}

/* Whether the bundle's libstdc++ and libgcc_s must be used: the system has none, or an older one. */
static int bundle_cxx_needed(const char *host_first) {
  char *bundled_dir = join(host_first, "libstdc++.so.6");
  char *bundled_link = join(bundled_dir, "libstdc++.so.6");
  char *bundled = realpath(bundled_link, NULL);
  free(bundled_dir);
  free(bundled_link);
  char *system = system_copy("libstdc++.so.6");
  int needed = 1;
  if (system && bundled) needed = cxx_minor(system) < cxx_minor(bundled);
  else if (system && !bundled) needed = 0;
  free(system);
  free(bundled);
  return needed;
}

static const char *const kChanged[] = {
    "LD_LIBRARY_PATH",       "__EGL_VENDOR_LIBRARY_FILENAMES", "LIBGL_DRIVERS_PATH", "GIO_MODULE_DIR",
    "GDK_PIXBUF_MODULEDIR",  "GDK_PIXBUF_MODULE_FILE",         "GSETTINGS_SCHEMA_DIR", "FONTCONFIG_FILE",
    "XDG_DATA_DIRS",         "TWLAUNCHER_BUNDLE",              NULL,
};

/* Puts back what an earlier start through this program changed, then records the values as
 * they are now. */
static void keep_host_environment(void) {
  for (int i = 0; kChanged[i]; ++i) {
    char *saved_name = NULL;
    if (asprintf(&saved_name, "TWLAUNCHER_HOST_%s", kChanged[i]) < 0) die("out of memory");
    const char *saved = getenv(saved_name);
    if (saved && saved[0] == '+') setenv(kChanged[i], saved + 1, 1);
    else if (saved && saved[0] == '-') unsetenv(kChanged[i]);
    const char *now = getenv(kChanged[i]);
    if (now) {
      char *value = NULL;
      if (asprintf(&value, "+%s", now) < 0) die("out of memory");
      setenv(saved_name, value, 1);
      free(value);
    } else {
      setenv(saved_name, "-", 1);
    }
    free(saved_name);
  }
}

int main(int argc, char **argv) {
  (void)argc;
  keep_host_environment();
  char *self = realpath("/proc/self/exe", NULL);
  if (!self) die("cannot find the bundle");
  char *slash = strrchr(self, '/');
  *slash = '\0';
  const char *bundle = self;

  char *lib = join(bundle, "lib");
  char *host_first = join(lib, "host-first");
  char *share = join(bundle, "share");

  Text path = {0};
  add_dir(&path, lib);
  /* One folder per host-first library, listed only where the system lacks that library. */
  const int cxx = bundle_cxx_needed(host_first);
  DIR *d = opendir(host_first);
  if (d) {
    struct dirent *e;
    while ((e = readdir(d))) {
      if (e->d_name[0] == '.') continue;
      const int is_cxx = strcmp(e->d_name, "libstdc++.so.6") == 0 || strcmp(e->d_name, "libgcc_s.so.1") == 0;
      int use;
      if (is_cxx) {
        use = cxx;
      } else {
        char *system = system_copy(e->d_name);
        use = system == NULL;
        free(system);
      }
      if (use) {
        char *dir = join(host_first, e->d_name);
        add_dir(&path, dir);
        free(dir);
      }
    }
    closedir(d);
  }
  /* With the bundle's own EGL, its own Mesa is the vendor and its software driver draws. */
  char *own_egl = join(host_first, "libEGL.so.1");
  if (strstr(path.s, own_egl)) {
    char *vendor = join(share, "glvnd/egl_vendor.d/50_mesa.json");
    char *dri = join(lib, "dri");
    setenv("__EGL_VENDOR_LIBRARY_FILENAMES", vendor, 1);
    setenv("LIBGL_DRIVERS_PATH", dri, 1);
  }
  const char *previous = getenv("LD_LIBRARY_PATH");
  if (previous && *previous) add_dir(&path, previous);
  setenv("LD_LIBRARY_PATH", path.s, 1);

  char *gio = join(lib, "gio/modules");
  char *loaders = join(lib, "gdk-pixbuf/loaders");
  char *loaders_cache = join(lib, "gdk-pixbuf/loaders.cache");
  char *schemas = join(share, "glib-2.0/schemas");
  char *fonts = join(share, "fonts/fonts.conf");
  setenv("GIO_MODULE_DIR", gio, 1);
  setenv("GDK_PIXBUF_MODULEDIR", loaders, 1);
  setenv("GDK_PIXBUF_MODULE_FILE", loaders_cache, 1);
  setenv("GSETTINGS_SCHEMA_DIR", schemas, 1);
  setenv("FONTCONFIG_FILE", fonts, 1);
  Text data = {0};
  add_dir(&data, share);
  const char *data_dirs = getenv("XDG_DATA_DIRS");
  add_dir(&data, data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share");
  setenv("XDG_DATA_DIRS", data.s, 1);

  /* Where the bundle is, for a restart after an update has put a new one in its place. */
  setenv("TWLAUNCHER_BUNDLE", bundle, 1);

  if (chdir(bundle) != 0) die("cannot enter the bundle");
  char *exe = join(bundle, "bin/twlauncher");
  argv[0] = exe;
  execv(exe, argv);
  die("cannot start the launcher");
  return 127;
}
