// Reader and writer of Valve's binary KeyValues, the form of Steam's shortcuts.vdf. The tree
// keeps every node in file order with its raw bytes (keys and strings are not re-encoded, and
// duplicate keys stay), so a file read and written back unchanged is the same bytes.
//
// Pure functions over immutable data; safe on any thread.
//
// Layout, byte by byte (numbers little-endian):
//   0x00 key NUL <nodes> 0x08     a map
//   0x01 key NUL bytes NUL        a string
//   0x02 key NUL 4 bytes          a 32-bit integer
//   0x03 key NUL 4 bytes          a 32-bit float
//   0x04 key NUL 4 bytes          a pointer
//   0x06 key NUL 4 bytes          a colour
//   0x07 key NUL 8 bytes          an unsigned 64-bit integer
//   0x0A key NUL 8 bytes          a signed 64-bit integer
//   0x08                          ends the map being read
// A file is the nodes of an outer map followed by that map's 0x08, and nothing after it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core {

enum class BinaryVdfType : uint8_t {
  map = 0x00,
  string = 0x01,
  int32 = 0x02,
  float32 = 0x03,
  pointer = 0x04,
  color = 0x06,
  uint64 = 0x07,
  int64 = 0x0A,
};

struct BinaryVdfNode {
  BinaryVdfType type = BinaryVdfType::string;
  std::string key;                      // raw bytes, no NUL
  std::string bytes;                    // a string's bytes (no NUL), or a number's 4 or 8 bytes
  std::vector<BinaryVdfNode> children;  // a map's nodes, in file order

  friend bool operator==(const BinaryVdfNode&, const BinaryVdfNode&) = default;

  static BinaryVdfNode make_string(std::string key, std::string value);
  static BinaryVdfNode make_int32(std::string key, int32_t value);
  static BinaryVdfNode make_map(std::string key, std::vector<BinaryVdfNode> children = {});

  // The value of a 32-bit integer node; nothing for any other type.
  std::optional<int32_t> as_int32() const;
  // The first child whose key equals `key` without regard to ASCII letter case (Steam writes
  // "AppName" in some files and "appname" in others), or nullptr.
  const BinaryVdfNode* find(std::string_view key) const;
  BinaryVdfNode* find(std::string_view key);
};

// Deepest map nesting accepted; shortcuts.vdf nests three levels.
inline constexpr size_t kBinaryVdfMaxDepth = 64;

// The nodes of the file's outer map. Error, naming the fault and its byte offset:
//   "unknown value type 0x{hh} at byte {n}", "a key runs past the end at byte {n}",
//   "a string runs past the end at byte {n}", "a number runs past the end at byte {n}",
//   "the file ends before its closing byte", "{n} bytes after the end of the file's map",
//   "maps nested deeper than 64 levels at byte {n}", "the file is empty".
std::expected<std::vector<BinaryVdfNode>, std::string> parse_binary_vdf(std::string_view bytes);

// The bytes of a file whose outer map holds `nodes`. Keys and strings must hold no NUL byte, and
// numbers exactly their width (as every tree the reader gives does); others are written as given.
std::string write_binary_vdf(const std::vector<BinaryVdfNode>& nodes);

}  // namespace tw::core
