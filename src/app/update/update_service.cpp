/*
 * Runs the updater's check and install as spawned tasks and turns each outcome into one `done`
 * call, with either a value or the error text. The tasks hold a plain `this`, so the service must
 * outlive them.
 */
#include "app/update/update_service.hpp"

namespace tw::app {

void UpdateService::check_update(std::function<void(Result)> done) {
  tasks_.spawn([this, done = std::move(done)] {
    auto offer = updater_.check();
    if (!offer) return done(std::unexpected(std::move(offer.error())));
    done(offer_json(*offer, updater_.configured()));
  });
}

void UpdateService::install_update(std::function<void(const Json& event)> on_event,
                                   std::function<void(Result)> done) {
  tasks_.spawn([this, on_event = std::move(on_event), done = std::move(done)] {
    auto installed = updater_.install(on_event);
    if (!installed) return done(std::unexpected(std::move(installed.error())));
    done(Json());
  });
}

}  // namespace tw::app
