// The self-updater as the page's shell calls reach it: a check that answers the page's update
// record, and the install of the offer that the last check found, reported event by event.
//
// Thread safety: both may be called from any thread; the work runs elsewhere, and the
// callbacks are called from the thread doing it.
#pragma once

#include <functional>

#include "app/json.hpp"
#include "bridge/dispatcher.hpp"

namespace tw::bridge {

class UpdateHost {
 public:
  virtual ~UpdateHost() = default;
  // `done` gets {available:false} or {available:true, version, currentVersion, notes, date}, or
  // the check's error.
  virtual void check_update(std::function<void(CommandResult)> done) = 0;
  // `on_event` gets each download event ({"event":"Started",…}, "Progress", "Finished") before
  // `done` gets null (installed) or the error.
  virtual void install_update(std::function<void(const Json& event)> on_event,
                              std::function<void(CommandResult)> done) = 0;
};

}  // namespace tw::bridge
