// Settings of GDK and WebKit that can only be given through the environment, set at start for
// this process and the WebKit helpers it starts (a value the user set is kept):
//
// - The page is drawn on the CPU (hardware acceleration is off), yet by default GDK and WebKit
//   each set up GL in the window process just to learn what the GPU could do. On Mesa that
//   loads the driver and LLVM: about 20 MiB and a tenth of a second at every start, for nothing.
//     GDK_GL=disable                     GDK picks its visuals without GLX
//     WEBKIT_DISABLE_DMABUF_RENDERER=1   no DMA-BUF renderer to probe for
//     WEBKIT_WEB_RENDER_DEVICE_FILE=...  no render node to look up through EGL; the web
//                                        process draws with its own EGL display, as it must
// - JSC_useJIT=0: the page's scripts run in the JavaScript interpreter. They are short and call
//   into the engine's own code (sorting, collation, JSON, the DOM), where the JIT gains little:
//   a sort and filter of 5000 servers takes about 1.4 times as long. The JIT's code and data
//   cost some 10 MiB in a launcher that stays open beside the game. JSC_useJIT=1 brings it back.
//
// They are meant for this process and its WebKit helpers only: programs the launcher opens for
// the user (the browser) get an environment without the ones set here.
//
// Thread safety: `prepare_engine_environment` before any other thread starts (it changes the
// environment).
#pragma once

#include <string>
#include <vector>

namespace tw::shell {

struct EngineEnvironment {
  // The variables set here, to be left out of programs started for the user.
  std::vector<std::string> set_here;
};

EngineEnvironment prepare_engine_environment();

}  // namespace tw::shell
