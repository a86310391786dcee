// A strict JSON reader for the files and codes the launcher reads: RFC 8259 syntax, a
// duplicate key in one object is an error, nothing but white space may follow the value, and
// every error names its line and column. On top of it, typed field readers for records whose
// fields are optional with defaults but must have the right type when present.
//
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace tw::core::json {

using Value = nlohmann::ordered_json;

struct Position {
  size_t line = 1;
  size_t column = 1;
};

// Where each value started, keyed by its JSON pointer ("" for the root, "/mods/0/guid").
using Positions = std::unordered_map<std::string, Position>;

// Parses `text` as exactly one JSON value. Errors read like
// "duplicate field `name` at line 1 column 20". Nesting deeper than 128 levels is refused.
// When `positions` is given it receives the start of every value.
std::expected<Value, std::string> parse_strict(std::string_view text, Positions* positions = nullptr);

// Reads typed members of one JSON object. A missing member is "absent" (std::nullopt); a
// member of the wrong type (null included, unless the reader says it allows null) is an error
// naming the expected type and where the value stood.
class ObjectReader {
 public:
  // `pointer` is the JSON pointer of `object` inside the document whose positions are given.
  ObjectReader(const Value& object, std::string pointer = "", const Positions* positions = nullptr);

  const Value* find(std::string_view key) const;

  std::expected<std::optional<std::string>, std::string> string(std::string_view key) const;
  // Absent and null both give std::nullopt.
  std::expected<std::optional<std::string>, std::string> nullable_string(std::string_view key) const;
  // A string member as a plain value: absent is "" or, when `required`, the missing-field error.
  std::expected<std::string, std::string> string_value(std::string_view key, bool required) const;
  std::expected<std::optional<bool>, std::string> boolean(std::string_view key) const;
  std::expected<std::optional<uint64_t>, std::string> u64(std::string_view key) const;
  std::expected<std::optional<uint32_t>, std::string> u32(std::string_view key) const;
  // An object or array member; the returned pointer stays valid as long as the document.
  std::expected<const Value*, std::string> object(std::string_view key, bool allow_null = false) const;
  std::expected<const Value*, std::string> array(std::string_view key) const;

  // Pointer of a member, for nested readers.
  std::string child_pointer(std::string_view key) const;
  // "missing field `key`" with the object's position.
  std::string missing(std::string_view key) const;

 private:
  std::string type_error(std::string_view key, const Value& found, std::string_view expected) const;

  const Value& object_;
  std::string pointer_;
  const Positions* positions_;
};

// " at line L column C" for `pointer`, or "" when unknown.
std::string where(const Positions* positions, const std::string& pointer);
// Appends one escaped reference token to a JSON pointer.
std::string pointer_append(const std::string& pointer, std::string_view token);
// A short name of a value's kind for messages: "null", "a string", "an array", ...
std::string kind_name(const Value& v);

}  // namespace tw::core::json
