// A small, forgiving reader for Valve's KeyValues text format, the format of Steam's
// libraryfolders.vdf, appmanifest_<id>.acf and loginusers.vdf. It turns the text into a tree
// of nested string maps and offers exact key lookup on that tree. It never writes the format.
//
// Pure functions over immutable data; safe on any thread.
//
// Text layout, byte by byte:
//   tab, LF, form feed, CR, space   separate tokens and are otherwise ignored
//   // ... LF                        comment up to the next LF (a comment may end the text)
//   {  }                             open and close a block
//   "..."                            quoted string, may span lines; \n = LF, \t = tab, a backslash
//                                    before any other byte takes that byte literally (\\ and \"),
//                                    an escaped byte >= 0x80 is the code point U+0080..U+00FF
//   anything else                    a bare word, up to the next separator byte, "{" or "}"
// A block is a sequence of `key value` pairs, the value being a string or a `{ ... }` block.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tw::core {

struct VdfValue;

// Keys in plain byte order: std::string compares through char_traits<char>, which orders
// bytes as unsigned char, so "\xC3\xA9" sorts after "z". Keys are case-sensitive; a later
// duplicate replaces the earlier value. std::less<> allows lookup by string_view.
using VdfBlock = std::map<std::string, VdfValue, std::less<>>;

// Either a string (valid UTF-8) or a nested block.
struct VdfValue {
  std::variant<std::string, VdfBlock> value;

  bool is_string() const { return std::holds_alternative<std::string>(value); }
  bool is_block() const { return std::holds_alternative<VdfBlock>(value); }
  // The string or block held, or nullptr when the value is of the other kind.
  const std::string* as_string() const { return std::get_if<std::string>(&value); }
  const VdfBlock* as_block() const { return std::get_if<VdfBlock>(&value); }

  friend bool operator==(const VdfValue&, const VdfValue&) = default;
};

// Deepest block nesting accepted. Real Steam files nest a handful of levels; the bound keeps
// the tree's (recursive) destruction and comparison within a small, fixed stack budget.
inline constexpr size_t kVdfMaxDepth = 256;

// Parses the raw bytes of a KeyValues file into its top-level block (the file's outer key,
// such as "libraryfolders", is an ordinary key of it). Invalid UTF-8 becomes U+FFFD; missing
// close braces at the end are forgiven; a stray "}" at the top level ends the tree and the
// rest is ignored (it must still tokenise). Returns std::nullopt on an unterminated quoted
// string, a key without a value, a key followed by "}", a "{" where a key is expected, or
// nesting deeper than kVdfMaxDepth. A failure carries no message on purpose.
std::optional<VdfBlock> parse_vdf(std::string_view bytes);

// The value stored under exactly `key` in `block`, or nullptr.
const VdfValue* vdf_lookup(const VdfBlock& block, std::string_view key);

// Follows `path` from `block`: each key but the last must name a block. Returns the final
// value, or nullptr when a key is missing, an intermediate value is a string, or the path is
// empty.
const VdfValue* vdf_lookup_path(const VdfBlock& block, std::span<const std::string_view> path);
const VdfValue* vdf_lookup_path(const VdfBlock& block, std::initializer_list<std::string_view> path);

}  // namespace tw::core
