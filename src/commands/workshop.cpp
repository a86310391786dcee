#include "commands/workshop.hpp"

#include <limits>

#include "app/shared_state.hpp"
#include "app/workshop/workshop_client.hpp"

namespace tw::commands {

std::expected<app::WorkshopPage, std::string> workshop_search(app::SharedState& state, const std::string& query,
                                                              uint32_t page) {
  return app::search_workshop(state, query, page);
}

std::expected<app::WorkshopAssetDetail, std::string> workshop_get(app::SharedState& state, const std::string& guid) {
  return app::workshop_asset(state, guid);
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
