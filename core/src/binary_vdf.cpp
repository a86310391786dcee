#include "tw/core/binary_vdf.hpp"

#include <utility>

namespace tw::core {
namespace {

constexpr char kEndOfMap = 0x08;

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// Width of a fixed-size value, or 0 for the types that are not numbers.
size_t number_width(BinaryVdfType type) {
  switch (type) {
    case BinaryVdfType::int32:
    case BinaryVdfType::float32:
    case BinaryVdfType::pointer:
    case BinaryVdfType::color:
      return 4;
    case BinaryVdfType::uint64:
    case BinaryVdfType::int64:
      return 8;
    default:
      return 0;
  }
}

bool known_type(uint8_t byte) {
  switch (byte) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x07: case 0x0A:
      return true;
    default:
      return false;
  }
}

std::string hex_byte(uint8_t b) {
  constexpr char digits[] = "0123456789abcdef";
  return {digits[b >> 4], digits[b & 0x0F]};
}

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  // Reads nodes up to and including the 0x08 that ends the map at `depth`.
  std::expected<std::vector<BinaryVdfNode>, std::string> read_map(size_t depth) {
    std::vector<BinaryVdfNode> nodes;
    for (;;) {
      if (pos_ >= bytes_.size()) return std::unexpected(std::string("the file ends before its closing byte"));
      const auto type_byte = static_cast<uint8_t>(bytes_[pos_]);
      if (type_byte == kEndOfMap) {
        ++pos_;
        return nodes;
      }
      if (!known_type(type_byte)) {
        return std::unexpected("unknown value type 0x" + hex_byte(type_byte) + " at byte " + std::to_string(pos_));
      }
      ++pos_;
      BinaryVdfNode node;
      node.type = static_cast<BinaryVdfType>(type_byte);
      auto key = read_text("a key");
      if (!key) return std::unexpected(key.error());
      node.key = std::move(*key);
      if (node.type == BinaryVdfType::map) {
        if (depth + 1 > kBinaryVdfMaxDepth) {
          return std::unexpected("maps nested deeper than " + std::to_string(kBinaryVdfMaxDepth) + " levels at byte " +
                                 std::to_string(pos_));
        }
        auto children = read_map(depth + 1);
        if (!children) return std::unexpected(children.error());
        node.children = std::move(*children);
      } else if (node.type == BinaryVdfType::string) {
        auto text = read_text("a string");
        if (!text) return std::unexpected(text.error());
        node.bytes = std::move(*text);
      } else {
        const size_t width = number_width(node.type);
        if (bytes_.size() - pos_ < width) {
          return std::unexpected("a number runs past the end at byte " + std::to_string(pos_));
        }
        node.bytes.assign(bytes_.substr(pos_, width));
        pos_ += width;
      }
      nodes.push_back(std::move(node));
    }
  }

  size_t position() const { return pos_; }

 private:
  std::expected<std::string, std::string> read_text(const char* what) {
    const size_t nul = bytes_.find('\0', pos_);
    if (nul == std::string_view::npos) {
      return std::unexpected(std::string(what) + " runs past the end at byte " + std::to_string(pos_));
    }
    std::string text(bytes_.substr(pos_, nul - pos_));
    pos_ = nul + 1;
    return text;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
};

void write_nodes(const std::vector<BinaryVdfNode>& nodes, std::string& out) {
  for (const auto& node : nodes) {
    out.push_back(static_cast<char>(node.type));
    out += node.key;
    out.push_back('\0');
    if (node.type == BinaryVdfType::map) {
      write_nodes(node.children, out);
    } else {
      out += node.bytes;
      if (node.type == BinaryVdfType::string) out.push_back('\0');
    }
  }
  out.push_back(kEndOfMap);
}

}  // namespace

BinaryVdfNode BinaryVdfNode::make_string(std::string key, std::string value) {
  return {.type = BinaryVdfType::string, .key = std::move(key), .bytes = std::move(value), .children = {}};
}

BinaryVdfNode BinaryVdfNode::make_int32(std::string key, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  std::string le{static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF),
                 static_cast<char>((u >> 24) & 0xFF)};
  return {.type = BinaryVdfType::int32, .key = std::move(key), .bytes = std::move(le), .children = {}};
}

BinaryVdfNode BinaryVdfNode::make_map(std::string key, std::vector<BinaryVdfNode> children) {
  return {.type = BinaryVdfType::map, .key = std::move(key), .bytes = {}, .children = std::move(children)};
}

std::optional<int32_t> BinaryVdfNode::as_int32() const {
  if (type != BinaryVdfType::int32 || bytes.size() != 4) return std::nullopt;
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
  return static_cast<int32_t>(u);
}

const BinaryVdfNode* BinaryVdfNode::find(std::string_view wanted) const {
  for (const auto& child : children) {
    if (equals_ignoring_case(child.key, wanted)) return &child;
  }
  return nullptr;
}

BinaryVdfNode* BinaryVdfNode::find(std::string_view wanted) {
  return const_cast<BinaryVdfNode*>(std::as_const(*this).find(wanted));
}

std::expected<std::vector<BinaryVdfNode>, std::string> parse_binary_vdf(std::string_view bytes) {
  if (bytes.empty()) return std::unexpected(std::string("the file is empty"));
  Reader reader(bytes);
  auto nodes = reader.read_map(0);
  if (!nodes) return nodes;
  if (reader.position() != bytes.size()) {
    return std::unexpected(std::to_string(bytes.size() - reader.position()) + " bytes after the end of the file's map");
  }
  return nodes;
}

std::string write_binary_vdf(const std::vector<BinaryVdfNode>& nodes) {
  std::string out;
  write_nodes(nodes, out);
  return out;
}

}  // namespace tw::core
