#include "tw/core/strict_json.hpp"

#include <charconv>
#include <limits>

#include "tw/core/utf8.hpp"

namespace tw::core::json {
namespace {

constexpr int kMaxDepth = 128;

class Parser {
 public:
  Parser(std::string_view text, Positions* positions) : s_(text), positions_(positions) {}

  std::expected<Value, std::string> run() {
    skip_ws();
    Value v;
    if (!value(v, "", 0)) return std::unexpected(error_);
    skip_ws();
    if (i_ < s_.size()) return std::unexpected(msg_here("trailing characters"));
    return v;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
  Positions* positions_;
  std::string error_;
  mutable size_t cache_idx_ = 0;
  mutable Position cache_pos_;

  // Positions are asked for in increasing order while parsing, so scanning on from the last
  // answer keeps the cost linear.
  Position pos_at(size_t idx) const {
    if (idx < cache_idx_) {
      cache_idx_ = 0;
      cache_pos_ = Position{};
    }
    for (; cache_idx_ < idx && cache_idx_ < s_.size(); ++cache_idx_) {
      if (s_[cache_idx_] == '\n') {
        ++cache_pos_.line;
        cache_pos_.column = 1;
      } else {
        ++cache_pos_.column;
      }
    }
    return cache_pos_;
  }
  std::string msg_at(std::string_view what, size_t idx) const {
    const Position p = pos_at(idx);
    return std::string(what) + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column);
  }
  std::string msg_here(std::string_view what) const { return msg_at(what, i_); }
  bool fail(std::string_view what) {
    error_ = msg_here(what);
    return false;
  }
  bool fail_at(std::string_view what, size_t idx) {
    error_ = msg_at(what, idx);
    return false;
  }

  void skip_ws() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool eof() const { return i_ >= s_.size(); }

  bool value(Value& out, const std::string& ptr, int depth) {
    if (eof()) return fail("EOF while parsing a value");
    if (positions_) (*positions_)[ptr] = pos_at(i_);
    const char c = s_[i_];
    switch (c) {
      case '{': return object(out, ptr, depth + 1);
      case '[': return array(out, ptr, depth + 1);
      case '"': {
        std::string str;
        if (!string(str)) return false;
        out = std::move(str);
        return true;
      }
      case 't': return literal("true", Value(true), out);
      case 'f': return literal("false", Value(false), out);
      case 'n': return literal("null", Value(nullptr), out);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return fail("expected value");
    }
  }

  bool literal(std::string_view word, Value v, Value& out) {
    if (s_.substr(i_, word.size()) != word) return fail("expected value");
    i_ += word.size();
    out = std::move(v);
    return true;
  }

  bool number(Value& out) {
    const size_t start = i_;
    bool integral = true;
    if (s_[i_] == '-') ++i_;
    if (eof() || s_[i_] < '0' || s_[i_] > '9') return fail_at("invalid number", start);
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (!eof() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (!eof() && s_[i_] == '.') {
      integral = false;
      ++i_;
      if (eof() || s_[i_] < '0' || s_[i_] > '9') return fail("invalid number");
      while (!eof() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    if (!eof() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (!eof() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (eof() || s_[i_] < '0' || s_[i_] > '9') return fail("invalid number");
      while (!eof() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    }
    const std::string_view text = s_.substr(start, i_ - start);
    if (integral) {
      if (text[0] == '-') {
        int64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc()) {
          out = v;
          return true;
        }
      } else {
        uint64_t v = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ec == std::errc()) {
          out = v;
          return true;
        }
      }
      // Integers beyond 64 bits fall through to a double, as most readers do.
    }
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    if (r.ec != std::errc() || d == std::numeric_limits<double>::infinity() ||
        d == -std::numeric_limits<double>::infinity()) {
      return fail_at("number out of range", start);
    }
    out = d;
    return true;
  }

  bool hex4(uint32_t& v) {
    if (i_ + 4 > s_.size()) {
      i_ = s_.size();
      return fail("EOF while parsing a string");
    }
    v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return fail("invalid escape");
    }
    return true;
  }

  bool string(std::string& out) {
    ++i_;  // opening quote
    size_t run = i_;
    auto flush = [&](size_t end) -> bool {
      const std::string_view part = s_.substr(run, end - run);
      if (!is_valid_utf8(part)) return fail_at("invalid unicode code point", run);
      out.append(part);
      return true;
    };
    while (true) {
      if (eof()) return fail("EOF while parsing a string");
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        if (!flush(i_)) return false;
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string");
      if (c != '\\') {
        ++i_;
        continue;
      }
      if (!flush(i_)) return false;
      ++i_;
      if (eof()) return fail("EOF while parsing a string");
      const char e = s_[i_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return fail("lone leading surrogate in hex escape");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (s_.substr(i_, 2) != "\\u") return fail("unexpected end of hex escape");
            i_ += 2;
            uint32_t lo = 0;
            if (!hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF) return fail("lone leading surrogate in hex escape");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(out, static_cast<char32_t>(cp));
          break;
        }
        default:
          return fail_at("invalid escape", i_ - 1);
      }
      run = i_;
    }
  }

  bool object(Value& out, const std::string& ptr, int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    ++i_;
    out = Value::object();
    skip_ws();
    if (!eof() && s_[i_] == '}') {
      ++i_;
      return true;
    }
    while (true) {
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (s_[i_] != '"') {
        if (s_[i_] == '}') return fail("trailing comma");
        return fail("key must be a string");
      }
      const size_t key_at = i_;
      std::string key;
      if (!string(key)) return false;
      if (out.contains(key)) return fail_at("duplicate field `" + key + "`", key_at);
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (s_[i_] != ':') return fail("expected `:`");
      ++i_;
      skip_ws();
      Value member;
      if (!value(member, positions_ ? pointer_append(ptr, key) : std::string(), depth)) return false;
      out[key] = std::move(member);
      skip_ws();
      if (eof()) return fail("EOF while parsing an object");
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == '}') {
        ++i_;
        return true;
      }
      return fail("expected `,` or `}`");
    }
  }

  bool array(Value& out, const std::string& ptr, int depth) {
    if (depth > kMaxDepth) return fail("recursion limit exceeded");
    ++i_;
    out = Value::array();
    skip_ws();
    if (!eof() && s_[i_] == ']') {
      ++i_;
      return true;
    }
    while (true) {
      skip_ws();
      if (!eof() && s_[i_] == ']') return fail("trailing comma");
      Value element;
      const std::string child = positions_ ? ptr + "/" + std::to_string(out.size()) : std::string();
      if (!value(element, child, depth)) return false;
      out.push_back(std::move(element));
      skip_ws();
      if (eof()) return fail("EOF while parsing a list");
      if (s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (s_[i_] == ']') {
        ++i_;
        return true;
      }
      return fail("expected `,` or `]`");
    }
  }
};

}  // namespace

std::expected<Value, std::string> parse_strict(std::string_view text, Positions* positions) {
  return Parser(text, positions).run();
}

std::string pointer_append(const std::string& pointer, std::string_view token) {
  std::string out = pointer;
  out.push_back('/');
  for (const char c : token) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out.push_back(c);
  }
  return out;
}

std::string where(const Positions* positions, const std::string& pointer) {
  if (!positions) return "";
  const auto it = positions->find(pointer);
  if (it == positions->end()) return "";
  return " at line " + std::to_string(it->second.line) + " column " + std::to_string(it->second.column);
}

std::string kind_name(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null: return "null";
    case Value::value_t::boolean: return "a boolean";
    case Value::value_t::string: return "a string";
    case Value::value_t::array: return "an array";
    case Value::value_t::object: return "an object";
    case Value::value_t::number_integer: return v.get<int64_t>() < 0 ? "a negative integer" : "an integer";
    case Value::value_t::number_unsigned: return "an integer";
    case Value::value_t::number_float: return "a floating point number";
    default: return "a value";
  }
}

ObjectReader::ObjectReader(const Value& object, std::string pointer, const Positions* positions)
    : object_(object), pointer_(std::move(pointer)), positions_(positions) {}

const Value* ObjectReader::find(std::string_view key) const {
  if (!object_.is_object()) return nullptr;
  const auto it = object_.find(std::string(key));
  return it == object_.end() ? nullptr : &*it;
}

std::string ObjectReader::child_pointer(std::string_view key) const { return pointer_append(pointer_, key); }

std::string ObjectReader::missing(std::string_view key) const {
  return "missing field `" + std::string(key) + "`" + where(positions_, pointer_);
}

std::string ObjectReader::type_error(std::string_view key, const Value& found, std::string_view expected) const {
  return "invalid type: " + kind_name(found) + ", expected " + std::string(expected) + " for `" +
         std::string(key) + "`" + where(positions_, child_pointer(key));
}

std::expected<std::optional<std::string>, std::string> ObjectReader::string(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_string()) return std::unexpected(type_error(key, *v, "a string"));
  return v->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> ObjectReader::nullable_string(std::string_view key) const {
  const Value* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) return std::unexpected(type_error(key, *v, "a string or null"));
  return v->get<std::string>();
}

std::expected<std::string, std::string> ObjectReader::string_value(std::string_view key, bool required) const {
  auto v = string(key);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!*v) {
    if (required) return std::unexpected(missing(key));
    return std::string();
  }
  return std::move(**v);
}

std::expected<std::optional<bool>, std::string> ObjectReader::boolean(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_boolean()) return std::unexpected(type_error(key, *v, "a boolean"));
  return v->get<bool>();
}

std::expected<std::optional<uint64_t>, std::string> ObjectReader::u64(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_number_unsigned()) return std::unexpected(type_error(key, *v, "a non-negative integer"));
  return v->get<uint64_t>();
}

std::expected<std::optional<uint32_t>, std::string> ObjectReader::u32(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return std::nullopt;
  if (!v->is_number_unsigned() || v->get<uint64_t>() > std::numeric_limits<uint32_t>::max()) {
    return std::unexpected(type_error(key, *v, "a 32-bit non-negative integer"));
  }
  return static_cast<uint32_t>(v->get<uint64_t>());
}

std::expected<const Value*, std::string> ObjectReader::object(std::string_view key, bool allow_null) const {
  const Value* v = find(key);
  if (!v || (allow_null && v->is_null())) return nullptr;
  if (!v->is_object()) return std::unexpected(type_error(key, *v, allow_null ? "an object or null" : "an object"));
  return v;
}

std::expected<const Value*, std::string> ObjectReader::array(std::string_view key) const {
  const Value* v = find(key);
  if (!v) return nullptr;
  if (!v->is_array()) return std::unexpected(type_error(key, *v, "an array"));
  return v;
}

}  // namespace tw::core::json
