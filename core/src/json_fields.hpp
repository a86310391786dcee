// Internal: typed member decoding shared by the addon `meta` and manifest readers. Both formats
// follow the same rules: every key optional with a default, unknown keys ignored, and a value of
// the wrong type (null included unless allowed) makes the whole document malformed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw/core/strict_json.hpp"
#include "tw/core/utf8.hpp"

namespace tw::core::detail {

inline std::string type_error_at(const json::Value& found, std::string_view expected, const std::string& pointer,
                                 const json::Positions* positions) {
  return "invalid type: " + json::kind_name(found) + ", expected " + std::string(expected) +
         json::where(positions, pointer);
}

// Reads members of one object into plain fields. The first failure is kept in `error` and every
// reader returns false from then on, so a decoder can chain them with `&&`.
class FieldReader {
 public:
  FieldReader(const json::Value& object, std::string pointer, const json::Positions* positions, std::string& error)
      : reader_(object, std::move(pointer), positions), positions_(positions), error_(error) {}

  bool string(std::string_view key, std::string& out) { return take(reader_.string(key), out); }
  bool nullable_string(std::string_view key, std::optional<std::string>& out) {
    auto r = reader_.nullable_string(key);
    if (!r) return fail(std::move(r.error()));
    out = std::move(*r);
    return true;
  }
  bool boolean(std::string_view key, bool& out) { return take(reader_.boolean(key), out); }
  bool u64(std::string_view key, uint64_t& out) { return take(reader_.u64(key), out); }
  bool u32(std::string_view key, uint32_t& out) { return take(reader_.u32(key), out); }

  // Calls `each(element, pointer)` for an object member; null counts as absent when allowed.
  template <class F>
  bool object(std::string_view key, bool allow_null, F each) {
    auto r = reader_.object(key, allow_null);
    if (!r) return fail(std::move(r.error()));
    return *r == nullptr || each(**r, reader_.child_pointer(key));
  }

  // Calls `each(element, pointer)` for every element of an array member; elements must be objects.
  template <class F>
  bool objects(std::string_view key, F each) {
    auto r = reader_.array(key);
    if (!r) return fail(std::move(r.error()));
    if (*r == nullptr) return true;
    const std::string base = reader_.child_pointer(key);
    size_t index = 0;
    for (const json::Value& element : **r) {
      const std::string pointer = base + "/" + std::to_string(index++);
      if (!element.is_object()) return fail(type_error_at(element, "an object", pointer, positions_));
      if (!each(element, pointer)) return false;
    }
    return true;
  }

  // An array member whose elements are non-negative 64-bit integers.
  bool u64s(std::string_view key, std::vector<uint64_t>& out) {
    auto r = reader_.array(key);
    if (!r) return fail(std::move(r.error()));
    if (*r == nullptr) return true;
    const std::string base = reader_.child_pointer(key);
    out.reserve((*r)->size());
    size_t index = 0;
    for (const json::Value& element : **r) {
      if (!element.is_number_unsigned()) {
        return fail(type_error_at(element, "a non-negative integer", base + "/" + std::to_string(index), positions_));
      }
      out.push_back(element.get<uint64_t>());
      ++index;
    }
    return true;
  }

 private:
  template <class T>
  bool take(std::expected<std::optional<T>, std::string> r, T& out) {
    if (!r) return fail(std::move(r.error()));
    if (*r) out = std::move(**r);
    return true;
  }
  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  json::ObjectReader reader_;
  const json::Positions* positions_;
  std::string& error_;
};

// Parses a whole document (byte-order mark skipped, one JSON value, trailing white space only)
// and decodes it with `decode(root, positions, out, error) -> bool`. The root must be an object.
// Positions cost a map entry per value, so they are collected only when decoding has already
// failed, to say where.
template <class T, class Decode>
std::expected<T, std::string> parse_document(std::string_view bytes, Decode decode) {
  const std::string_view text = skip_bom(bytes);
  auto run = [&](const json::Value& root, const json::Positions* positions, T& out, std::string& error) {
    if (!root.is_object()) {
      error = type_error_at(root, "an object", "", positions);
      return false;
    }
    return decode(root, positions, out, error);
  };
  auto doc = json::parse_strict(text);
  if (!doc) return std::unexpected(std::move(doc.error()));
  T out;
  std::string error;
  if (run(*doc, nullptr, out, error)) return out;

  json::Positions positions;
  auto located = json::parse_strict(text, &positions);
  T unused;
  std::string located_error;
  if (located && !run(*located, &positions, unused, located_error)) return std::unexpected(std::move(located_error));
  return std::unexpected(std::move(error));
}

}  // namespace tw::core::detail
