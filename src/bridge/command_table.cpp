/*
 * Turns a page's JSON arguments into a call that is ready to run, or into an error text that names
 * the command and the argument. Registration wraps each handler in a bind function; binding walks
 * the declarations through read_declared, and only a successful walk yields a BoundCall, which
 * later needs nothing but the shared state. Handlers that take Args pass through the add defined
 * here, while the typed overloads in the header use the same walk with their own readers. Commands
 * sit in a map ordered by name, so listings come out sorted whatever the order of registration.
 */
#include "bridge/command_table.hpp"

#include <exception>

#include "app/exception_text.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::bridge {
namespace {

// The three JSON number types share one wording because ArgKind has a single Number. The default
// covers the library's remaining types, binary and discarded.
std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    default: return "a value";
  }
}

// Must name the same kinds for which matches accepts null; otherwise leaving an argument out and
// passing null would be treated differently.
bool nullable(ArgKind kind) {
  return kind == ArgKind::NullableString || kind == ArgKind::NullableBoolean || kind == ArgKind::NullableObject;
}

const char* expected_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "a string";
    case ArgKind::NullableString: return "a string or null";
    case ArgKind::Number: return "a number";
    case ArgKind::Boolean: return "a boolean";
    case ArgKind::NullableBoolean: return "a boolean or null";
    case ArgKind::Array: return "an array";
    case ArgKind::Object: return "an object";
    case ArgKind::NullableObject: return "an object or null";
  }
  return "a value";
}

bool matches(ArgKind kind, const Json& v) {
  switch (kind) {
    case ArgKind::String: return v.is_string();
    case ArgKind::NullableString: return v.is_string() || v.is_null();
    // Any JSON number passes, so 1.5 and -3 both count; a narrower range or whole numbers are left
    // to the argument's check or reader.
    case ArgKind::Number: return v.is_number();
    case ArgKind::Boolean: return v.is_boolean();
    case ArgKind::NullableBoolean: return v.is_boolean() || v.is_null();
    case ArgKind::Array: return v.is_array();
    case ArgKind::Object: return v.is_object();
    case ArgKind::NullableObject: return v.is_object() || v.is_null();
  }
  return false;
}

std::string invalid(const ArgDeclaration& arg, std::string_view command, const std::string& why) {
  return "Invalid argument `" + arg.name + "` of command `" + std::string(command) + "`: " + why;
}

// The names the page's TypeScript side uses for the kinds.
const char* kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::String: return "string";
    case ArgKind::NullableString: return "nullableString";
    case ArgKind::Number: return "number";
    case ArgKind::Boolean: return "boolean";
    case ArgKind::NullableBoolean: return "nullableBoolean";
    case ArgKind::Array: return "array";
    case ArgKind::Object: return "object";
    case ArgKind::NullableObject: return "nullableObject";
  }
  return "unknown";
}

}  // namespace

std::string exception_text(std::exception_ptr e) { return app::exception_text(std::move(e), "unknown exception"); }

std::expected<void, std::string> read_declared(
    std::string_view command, std::span<const ArgDeclaration> declared, const Json& args,
    const std::function<std::expected<void, std::string>(size_t index, const Json& value)>& take) {
  if (!args.is_null() && !args.is_object()) {
    return std::unexpected("Invalid arguments of command `" + std::string(command) + "`: expected an object, got " +
                           kind_of(args));
  }
  for (size_t i = 0; i < declared.size(); ++i) {
    const ArgDeclaration& arg = declared[i];
    const Json* value = nullptr;
    if (args.is_object()) {
      // Points into the caller's args, so nothing is copied. When args is null the pointer stays
      // null and every declared argument counts as missing.
      if (const auto it = args.find(arg.name); it != args.end()) value = &*it;
    }
    if (!value) {
      if (arg.when_missing) {
        value = &*arg.when_missing;
      } else if (nullable(arg.kind)) {
        continue;
      } else {
        return std::unexpected(invalid(arg, command, "missing"));
      }
    } else if (!matches(arg.kind, *value)) {
      return std::unexpected(
          invalid(arg, command, std::string("expected ") + expected_name(arg.kind) + ", got " + kind_of(*value)));
    }
    // A null that got this far is allowed, so take never has to handle one.
    if (value->is_null()) continue;
    std::expected<void, std::string> taken;
    try {
      taken = take(i, *value);
    } catch (...) {
      // A check or reader may throw, for instance from a JSON conversion; catching it here makes
      // it an ordinary argument error.
      taken = std::unexpected(exception_text(std::current_exception()));
    }
    if (!taken) return std::unexpected(invalid(arg, command, taken.error()));
  }
  return {};
}

void CommandTable::add(std::string name, RunsOn runs_on, std::vector<ArgDeclaration> args, Handler handler) {
  auto bind = [name, declared = args, handler = std::move(handler)](const Json& given) -> std::expected<BoundCall, std::string> {
    TW_TRY_VOID(read_declared(name, declared, given, [&declared](size_t i, const Json& value) -> std::expected<void, std::string> {
      if (declared[i].check) return declared[i].check(value);
      return {};
    }));
    // The handler sees the caller's members plus every declared argument that was missing: its
    // value for when it is missing, or null.
    Json checked = given.is_null() ? Json::object() : given;
    for (const ArgDeclaration& arg : declared) {
      if (!checked.contains(arg.name)) checked[arg.name] = arg.when_missing ? *arg.when_missing : Json(nullptr);
    }
    // The closure owns the completed JSON because Args holds only a reference to it. The handler
    // is copied, not moved, so the same command can be bound again.
    return BoundCall([handler, checked = std::move(checked)](app::SharedState& state) {
      return handler(state, Args(checked));
    });
  };
  insert(Command{name, runs_on, std::move(args), std::move(bind)});
}

// A second registration under the same name replaces the first: the table is filled once at
// start, and the last family to register a name wins, visibly, in one place (register_all).
void CommandTable::insert(Command command) {
  // The key is copied out first because the command, with its own name, is moved in the same call.
  std::string name = command.name;
  commands_.insert_or_assign(std::move(name), std::move(command));
}

// The pointer refers to the table's own entry, which stays in place when other names are added;
// registering the same name again overwrites what it points to.
const Command* CommandTable::find(std::string_view name) const {
  const auto it = commands_.find(name);
  return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> CommandTable::names() const {
  std::vector<std::string> out;
  out.reserve(commands_.size());
  for (const auto& [name, command] : commands_) out.push_back(name);
  return out;
}

Json CommandTable::describe() const {
  Json out = Json::array();
  for (const auto& [name, command] : commands_) {
    Json args = Json::array();
    for (const ArgDeclaration& arg : command.args) {
      // Optional: a caller may leave it out and still be served (a value stands in for it).
      args.push_back({{"name", arg.name}, {"kind", kind_name(arg.kind)}, {"optional", arg.when_missing.has_value()}});
    }
    out.push_back({{"name", name},
                   {"runsOn", command.runs_on == RunsOn::MainThread ? "mainThread" : "task"},
                   {"args", std::move(args)}});
  }
  return out;
}

}  // namespace tw::bridge
