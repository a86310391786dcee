// The window draws its page on the CPU (hardware acceleration is off), yet by default GDK and
// WebKit each set up GL in the window process just to learn what the GPU could do. On Mesa
// that loads the driver and LLVM: about 20 MiB and a tenth of a second at every start, for
// nothing. Three variables skip those probes (a value the user set is kept):
//   GDK_GL=disable                      GDK picks its visuals without GLX
//   WEBKIT_DISABLE_DMABUF_RENDERER=1    no DMA-BUF renderer to probe for
//   WEBKIT_WEB_RENDER_DEVICE_FILE=...   no render node to look up through EGL; the web
//                                       process then draws with its own EGL display
// The web process still sets up EGL for itself; it needs it.
//
// They are meant for this process and its WebKit helpers only: programs the launcher opens for
// the user (the browser) get an environment without the ones set here.
//
// Thread safety: `prepare_drawing_environment` before any other thread starts (it changes the
// environment); the rest from any thread.
#pragma once

#include <string>
#include <vector>

namespace tw::shell {

struct DrawingEnvironment {
  // The variables set here, to be left out of programs started for the user.
  std::vector<std::string> set_here;
};

DrawingEnvironment prepare_drawing_environment();

}  // namespace tw::shell
