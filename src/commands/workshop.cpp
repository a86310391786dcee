#include "commands/workshop.hpp"

#include <limits>

#include "app/shared_state.hpp"
#include "app/workshop/workshop_client.hpp"

namespace tw::commands {

bridge::CommandResult workshop_search(app::SharedState& state, const std::string& query, uint32_t page) {
  auto found = app::search_workshop(state, query, page);
  if (!found) return std::unexpected(std::move(found.error()));
  return app::to_json(*found);
}

bridge::CommandResult workshop_get(app::SharedState& state, const std::string& guid) {
  auto detail = app::workshop_asset(state, guid);
  if (!detail) return std::unexpected(std::move(detail.error()));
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
