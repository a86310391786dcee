#include "commands/workshop.hpp"

#include <limits>

#include "app/shared_state.hpp"
#include "app/workshop/workshop_assets.hpp"
#include "app/workshop/workshop_client.hpp"

namespace tw::commands {

bridge::CommandResult workshop_search(app::SharedState& state, const std::string& query, uint32_t page) {
  auto data = app::fetch_workshop_data(state, app::catalogue_data_path(query, page));
  if (!data) return std::unexpected(std::move(data.error()));
  return app::to_json(app::workshop_page_from_json(*data, page));
}

bridge::CommandResult workshop_get(app::SharedState& state, const std::string& guid) {
  // Only these characters reach the request path, so the id cannot change the route.
  const auto id = app::clean_workshop_id(guid);
  if (!id) return std::unexpected("Invalid workshop id.");
  auto data = app::fetch_workshop_data(state, "workshop/" + *id + ".json");
  if (!data) return std::unexpected(std::move(data.error()));
  const auto detail = app::asset_detail_from_page(*data);
  if (!detail) return std::unexpected("Workshop asset not found or page layout changed.");
  return app::to_json(*detail);
}

namespace {

std::expected<void, std::string> check_page_number(const Json& v) {
  // Integers only: a fraction or a negative number is not a page.
  const bool fits = v.is_number_integer() && v.get<int64_t>() >= 0 &&
                    v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
  if (!fits) return std::unexpected("expected an unsigned 32-bit integer");
  return {};
}

}  // namespace

void register_workshop(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  table.add("workshop_search", RunsOn::Task,
            {{"query", ArgKind::String}, {"page", ArgKind::Number, check_page_number}},
            [](app::SharedState& state, const bridge::Args& args) {
              return workshop_search(state, args.string("query"), args["page"].get<uint32_t>());
            });
  table.add("workshop_get", RunsOn::Task, {{"guid", ArgKind::String}},
            [](app::SharedState& state, const bridge::Args& args) { return workshop_get(state, args.string("guid")); });
}

}  // namespace tw::commands
