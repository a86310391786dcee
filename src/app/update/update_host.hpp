// The self-updater as the page's shell calls reach it: a check that answers the page's update
// record, and the install of the offer that the last check found, reported event by event.
//
// Thread safety: both may be called from any thread; the work runs elsewhere, and the
// callbacks are called from the thread doing it.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "app/json.hpp"

namespace tw::app {

class UpdateHost {
 public:
  // The same shape as a command's result, so that the page's bridge answers both alike.
  using Result = std::expected<Json, std::string>;

  virtual ~UpdateHost() = default;
  // `done` gets {available:false} or {available:true, version, currentVersion, notes, date}, or
  // the check's error.
  virtual void check_update(std::function<void(Result)> done) = 0;
  // `on_event` gets each download event ({"event":"Started",…}, "Progress", "Finished") before
  // `done` gets null (installed) or the error.
  virtual void install_update(std::function<void(const Json& event)> on_event,
                              std::function<void(Result)> done) = 0;
};

}  // namespace tw::app
