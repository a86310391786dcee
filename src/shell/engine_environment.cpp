#include "shell/engine_environment.hpp"

#include <cstdlib>

namespace tw::shell {
namespace {

struct Setting {
  const char* name;
  const char* value;
};

// Any non-empty device stops the window process's lookup; one that is no GPU leaves the web
// process on its fallback display, which is how the page is drawn anyway.
constexpr Setting kSettings[] = {
    {"GDK_GL", "disable"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"},
    {"JSC_useJIT", "0"},
};

}  // namespace

EngineEnvironment prepare_engine_environment() {
  EngineEnvironment environment;
  for (const Setting& s : kSettings) {
    if (std::getenv(s.name)) continue;
    if (::setenv(s.name, s.value, 0) == 0) environment.set_here.emplace_back(s.name);
  }
  return environment;
}

}  // namespace tw::shell
