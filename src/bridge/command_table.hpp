// The command table: every command the page may call, by name, with how it runs and the
// arguments it takes. The bridge reads and checks the arguments before a handler runs: a typed
// handler receives its argument record already read (each declared argument into a member), a
// handler of `Args` only ever sees arguments of the declared kinds. A handler's result is turned
// into JSON once, here at the edge, so the functions behind it answer in records.
//
// Thread safety: fill the table before serving; afterwards it is read-only.
#pragma once

#include <concepts>
#include <exception>
#include <expected>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/json.hpp"
#include "tw/core/expected_macros.hpp"

namespace tw::app {
struct SharedState;
}

namespace tw::bridge {

enum class RunsOn { MainThread, Task };

using CommandResult = std::expected<Json, std::string>;

// The JSON kinds an argument may be declared with.
enum class ArgKind { String, NullableString, Number, Boolean, NullableBoolean, Array, Object, NullableObject };

struct ArgDeclaration {
  std::string name;
  ArgKind kind;
  // Optional deeper check of the value, for handlers of `Args` (a typed argument's reader does
  // this job and keeps what it read); its error text is wrapped in the bridge's argument error.
  std::function<std::expected<void, std::string>(const Json&)> check = {};
  // For an argument added after callers were written: the value it takes when missing, so a
  // call without it still runs. Without one, a missing argument is refused (a nullable one
  // is null).
  std::optional<Json> when_missing = std::nullopt;
};

// Arguments after checking: every declared argument is present with its declared kind (or its
// value for when it is missing).
class Args {
 public:
  explicit Args(const Json& object) : object_(object) {}
  const Json& operator[](std::string_view name) const { return object_.at(std::string(name)); }
  std::string string(std::string_view name) const { return (*this)[name].get<std::string>(); }
  const Json& json() const { return object_; }

 private:
  const Json& object_;
};

using Handler = std::function<CommandResult(app::SharedState&, const Args&)>;

// A call whose arguments have been read: runs the handler with them and answers in JSON. Run it
// once: the record is handed to the handler.
using BoundCall = std::function<CommandResult(app::SharedState&)>;

struct Command {
  std::string name;
  RunsOn runs_on;
  // The declared arguments, in the order they are checked (and listed).
  std::vector<ArgDeclaration> args;
  // Reads a call's arguments (an object, or null for none) for the handler; the bridge's
  // argument errors (see dispatcher.hpp) when they do not fit the declaration.
  std::function<std::expected<BoundCall, std::string>(const Json& args)> bind;
};

// Walks `declared` of command `command` over `args` (an object, or null for none), in declaration
// order: a missing argument takes its value for when it is missing, is null when nullable, and
// is refused otherwise; a value of another kind is refused; every value that is not null goes to
// `take`, whose error (or exception text) is wrapped in the argument's error. The first refusal
// ends the walk.
std::expected<void, std::string> read_declared(
    std::string_view command, std::span<const ArgDeclaration> declared, const Json& args,
    const std::function<std::expected<void, std::string>(size_t index, const Json& value)>& take);

// The text of a caught exception: its what(), or "unknown exception".
std::string exception_text(std::exception_ptr e);

// --- typed arguments and results ---------------------------------------------------------------

// One declared argument read into a member of the handler's record. A null (an absent nullable
// argument) leaves the member as the record starts it.
template <class Record>
struct Field {
  ArgDeclaration declaration;
  std::function<std::expected<void, std::string>(Record&, const Json&)> read;

  // The value a call without this argument takes, read like a given one.
  Field missing_as(Json value) && {
    declaration.when_missing = std::move(value);
    return std::move(*this);
  }
};

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// An argument whose declared kind says all about it (a string, a boolean, a number, raw JSON, or
// one of those or null into a std::optional).
template <class Record, class T>
Field<Record> arg(std::string name, ArgKind kind, T Record::*member) {
  return {{std::move(name), kind}, [member](Record& record, const Json& value) -> std::expected<void, std::string> {
            if constexpr (detail::IsOptional<T>::value) {
              record.*member = value.get<typename T::value_type>();
            } else {
              record.*member = value.get<T>();
            }
            return {};
          }};
}

// An argument read by `reader(const Json&) -> std::expected<U, std::string>`, U assignable to
// the member: its error is the argument's.
template <class Record, class T, class Reader>
Field<Record> arg(std::string name, ArgKind kind, T Record::*member, Reader reader) {
  return {{std::move(name), kind},
          [member, reader](Record& record, const Json& value) -> std::expected<void, std::string> {
            TW_TRY(record.*member, reader(value));
            return {};
          }};
}

// A handler's answer as JSON: Json as it is, a string or number as itself, an optional as its
// value or null, a record by its `to_json` (found beside the record's type), a list of records
// as an array of theirs.
template <class T>
Json reply_json(const T& value) {
  if constexpr (std::same_as<T, Json> || std::same_as<T, std::string> || std::is_arithmetic_v<T>) {
    return Json(value);
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? reply_json(*value) : Json(nullptr);
  } else if constexpr (requires { to_json(value); }) {
    return to_json(value);
  } else {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(reply_json(item));
    return out;
  }
}

namespace detail {
template <class T>
struct IsExpected : std::false_type {};
template <class T>
struct IsExpected<std::expected<T, std::string>> : std::true_type {};
}  // namespace detail

// A handler's answer as the command's result: a std::expected keeps its error and answers its
// value (null for none); anything else is a value that cannot fail.
template <class T>
CommandResult to_reply(T result) {
  if constexpr (detail::IsExpected<T>::value) {
    if (!result) return std::unexpected(std::move(result).error());
    if constexpr (std::is_void_v<typename T::value_type>) {
      return Json(nullptr);
    } else {
      return reply_json(*result);
    }
  } else {
    return reply_json(result);
  }
}

class CommandTable {
 public:
  // A handler of `Args`: it reads the checked JSON members itself.
  void add(std::string name, RunsOn runs_on, std::vector<ArgDeclaration> args, Handler handler);

  // A typed handler: `handler(app::SharedState&, Record)` (or `const Record&`) gets the record
  // read from the declared `fields` and answers a record, or a std::expected of one (or of
  // Json, or void).
  template <class Record, class TypedHandler>
    requires std::invocable<TypedHandler&, app::SharedState&, Record&&>
  void add(std::string name, RunsOn runs_on, std::initializer_list<Field<Record>> fields, TypedHandler handler) {
    std::vector<ArgDeclaration> declared;
    std::vector<std::function<std::expected<void, std::string>(Record&, const Json&)>> readers;
    for (const Field<Record>& field : fields) {
      declared.push_back(field.declaration);
      readers.push_back(field.read);
    }
    auto bind = [name, declared, readers = std::move(readers),
                 handler = std::move(handler)](const Json& args) -> std::expected<BoundCall, std::string> {
      Record record{};
      TW_TRY_VOID(read_declared(name, declared, args, [&](size_t i, const Json& value) { return readers[i](record, value); }));
      return BoundCall([handler, record = std::move(record)](app::SharedState& state) mutable {
        return to_reply(handler(state, std::move(record)));
      });
    };
    insert(Command{name, runs_on, std::move(declared), std::move(bind)});
  }

  // A typed handler of a command without arguments: `handler(app::SharedState&)`.
  template <class TypedHandler>
    requires std::invocable<TypedHandler&, app::SharedState&>
  void add(std::string name, RunsOn runs_on, TypedHandler handler) {
    auto bind = [name, handler = std::move(handler)](const Json& args) -> std::expected<BoundCall, std::string> {
      TW_TRY_VOID(read_declared(name, {}, args, [](size_t, const Json&) { return std::expected<void, std::string>(); }));
      return BoundCall([handler](app::SharedState& state) { return to_reply(handler(state)); });
    };
    insert(Command{name, runs_on, {}, std::move(bind)});
  }

  const Command* find(std::string_view name) const;
  std::vector<std::string> names() const;
  // Every command as JSON, by name: [{name, runsOn, args: [{name, kind, optional}]}]. The page's
  // command list and the tests are checked against this, so the table stays the one list.
  Json describe() const;

 private:
  void insert(Command command);

  std::map<std::string, Command, std::less<>> commands_;
};

}  // namespace tw::bridge
