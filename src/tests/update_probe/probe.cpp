// A stand-in for the installed program in the self-updater's tests: it prints the version it
// was built as, so a test can see which build a start of the replaced file runs.
#include <cstdio>

int main() {
  std::puts(TW_PROBE_VERSION);
  return 0;
}
