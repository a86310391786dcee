// The workshop commands: workshop_search (one catalogue page, optionally filtered) and
// workshop_get (one asset with versions, dependencies and scenarios). The site access and the
// record mapping live in app/workshop/workshop_client.hpp and app/workshop/workshop_assets.hpp.
//
// Thread safety: each call runs on its own task; calls may overlap.
#pragma once

#include <cstdint>
#include <string>

#include "app/workshop/workshop_client.hpp"
#include "bridge/command_table.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::commands {

// WorkshopPage of catalogue page `page`, filtered by `query` when it is not blank. Fails only
// with the errors of fetch_workshop_data.
std::expected<app::WorkshopPage, std::string> workshop_search(app::SharedState& state, const std::string& query,
                                                              uint32_t page);

// WorkshopAssetDetail of the asset `guid` (cleaned to "-", ASCII digits and letters). Errors:
// "Invalid workshop id." (no request is made), those of fetch_workshop_data, and
// "Workshop asset not found or page layout changed.".
std::expected<app::WorkshopAssetDetail, std::string> workshop_get(app::SharedState& state, const std::string& guid);

void register_workshop(bridge::CommandTable& table);

}  // namespace tw::commands
