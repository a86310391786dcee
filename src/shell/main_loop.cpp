#include "shell/main_loop.hpp"

#include <glib.h>

#include <stdexcept>

namespace tw::shell {
namespace {

gboolean run_job(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    // Jobs report their own failures; one that escapes must not take the loop down.
  }
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> job) {
  // Default priority rather than idle priority: replies must not wait behind redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)), delete_job);
}

void MainLoopExecutor::post(std::function<void()> job) {
  if (stopped_) throw std::runtime_error("the window has closed");
  run_on_main(std::move(job));
}

}  // namespace tw::shell
