#include "tw/core/addons.hpp"

namespace tw::core {
namespace {

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

enum class Token { None, String, Open, Close, Identifier };

}  // namespace

// Only the title and the dependency list matter to the launcher, so the project file is read as
// a flat token stream rather than as a tree; unbalanced braces outside a block do no harm.
GprojInfo scan_gproj(std::string_view text) {
  GprojInfo out;
  Token previous = Token::None;
  std::string_view previous_identifier;
  size_t block_depth = 0;  // > 0 while inside a Dependencies block

  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    const bool after_title = previous == Token::Identifier && previous_identifier == "TITLE";
    const bool after_dependencies = previous == Token::Identifier && previous_identifier == "Dependencies";
    if (c == '"') {
      const size_t start = i + 1;
      size_t end = text.find('"', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view value = text.substr(start, end - start);
      i = end < text.size() ? end + 1 : end;
      if (block_depth > 0) {
        out.dependencies.emplace_back(value);
      } else if (after_title && !out.title) {
        out.title = std::string(value);
      }
      previous = Token::String;
    } else if (c == '{') {
      ++i;
      if (block_depth > 0) {
        ++block_depth;
      } else if (after_dependencies) {
        block_depth = 1;
      }
      previous = Token::Open;
    } else if (c == '}') {
      ++i;
      if (block_depth > 0) --block_depth;
      previous = Token::Close;
    } else {
      const size_t start = i;
      while (i < text.size() && !is_space(text[i]) && text[i] != '"' && text[i] != '{' && text[i] != '}') ++i;
      previous_identifier = text.substr(start, i - start);
      previous = Token::Identifier;
    }
  }
  return out;
}

}  // namespace tw::core
