#include "commands/workshop.hpp"

#include <limits>

#include "app/shared_state.hpp"
#include "app/workshop/workshop_assets.hpp"
#include "app/workshop/workshop_client.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::commands {

bridge::CommandResult workshop_search(app::SharedState& state, const std::string& query, uint32_t page) {
  TW_TRY(const auto data, app::fetch_workshop_data(state, app::catalogue_data_path(query, page)));
  return app::to_json(app::workshop_page_from_json(data, page));
}

bridge::CommandResult workshop_get(app::SharedState& state, const std::string& guid) {
  // Only these characters reach the request path, so the id cannot change the route.
  const auto id = app::clean_workshop_id(guid);
  if (!id) return std::unexpected("Invalid workshop id.");
  TW_TRY(const auto data, app::fetch_workshop_data(state, "workshop/" + *id + ".json"));
  const auto detail = app::asset_detail_from_page(data);
  if (!detail) return std::unexpected("Workshop asset not found or page layout changed.");
  return app::to_json(*detail);
}

namespace {

std::expected<uint32_t, std::string> read_page_number(const Json& v) {
  // Integers only: a fraction or a negative number is not a page.
  const bool fits = v.is_number_integer() && v.get<int64_t>() >= 0 &&
                    v.get<uint64_t>() <= std::numeric_limits<uint32_t>::max();
  if (!fits) return std::unexpected("expected an unsigned 32-bit integer");
  return v.get<uint32_t>();
}

struct SearchArgs {
  std::string query;
  uint32_t page = 0;
};

struct AssetArgs {
  std::string guid;
};

}  // namespace

void register_workshop(bridge::CommandTable& table) {
  using bridge::ArgKind;
  using bridge::RunsOn;
  using bridge::arg;
  table.add("workshop_search", RunsOn::Task,
            {arg("query", ArgKind::String, &SearchArgs::query),
             arg("page", ArgKind::Number, &SearchArgs::page, read_page_number)},
            [](app::SharedState& state, const SearchArgs& args) { return workshop_search(state, args.query, args.page); });
  table.add("workshop_get", RunsOn::Task, {arg("guid", ArgKind::String, &AssetArgs::guid)},
            [](app::SharedState& state, const AssetArgs& args) { return workshop_get(state, args.guid); });
}

}  // namespace tw::commands
