#include "tw/core/vdf.hpp"

#include <vector>

#include "tw/core/utf8.hpp"

namespace tw::core {
namespace {

enum class Tok { End, Open, Close, String, Unterminated };

constexpr bool is_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

constexpr bool ends_bare_word(char c) { return is_space(c) || c == '{' || c == '}'; }

// Cuts the text into tokens on demand. Every call consumes at least one byte or reports End,
// so a caller looping on next() always terminates.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}

  // For Tok::String, `out` receives the decoded text (it is cleared first).
  Tok next(std::string& out) {
    const size_t n = s_.size();
    for (;;) {
      while (i_ < n && is_space(s_[i_])) ++i_;
      if (i_ >= n) return Tok::End;
      if (s_[i_] == '/' && i_ + 1 < n && s_[i_ + 1] == '/') {
        const size_t lf = s_.find('\n', i_ + 2);
        if (lf == std::string_view::npos) {
          i_ = n;
          return Tok::End;
        }
        i_ = lf + 1;
        continue;
      }
      break;
    }
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      return Tok::Open;
    }
    if (c == '}') {
      ++i_;
      return Tok::Close;
    }
    out.clear();
    if (c == '"') return quoted(out);
    const size_t start = i_;
    while (i_ < n && !ends_bare_word(s_[i_])) ++i_;
    append_utf8_lossy(out, s_.substr(start, i_ - start));
    return Tok::String;
  }

 private:
  // s_[i_] is the opening quote. Unescaped stretches are decoded as UTF-8 each on its own, so
  // an escape in the middle of a multi-byte sequence leaves both halves invalid.
  Tok quoted(std::string& out) {
    const size_t n = s_.size();
    size_t run = ++i_;
    while (i_ < n) {
      const char c = s_[i_];
      if (c == '"') {
        append_utf8_lossy(out, s_.substr(run, i_ - run));
        ++i_;
        return Tok::String;
      }
      if (c != '\\') {
        ++i_;
        continue;
      }
      append_utf8_lossy(out, s_.substr(run, i_ - run));
      if (i_ + 1 >= n) break;  // a backslash as the very last byte
      const auto e = static_cast<unsigned char>(s_[i_ + 1]);
      if (e == 'n') {
        out.push_back('\n');
      } else if (e == 't') {
        out.push_back('\t');
      } else if (e >= 0x80) {
        append_utf8(out, static_cast<char32_t>(e));
      } else {
        out.push_back(static_cast<char>(e));
      }
      i_ += 2;
      run = i_;
    }
    i_ = n;
    return Tok::Unterminated;
  }

  std::string_view s_;
  size_t i_ = 0;
};

}  // namespace

std::optional<VdfBlock> parse_vdf(std::string_view bytes) {
  Lexer lex(bytes);
  VdfBlock root;
  // Blocks still open, innermost last. Map nodes never move, so the pointers stay valid; only
  // values of the innermost block are ever replaced, and those are never on the stack.
  std::vector<VdfBlock*> open{&root};
  std::string key;
  std::string text;
  for (;;) {
    switch (lex.next(key)) {
      case Tok::End:
        return root;  // blocks still open are complete with what they hold
      case Tok::Unterminated:
      case Tok::Open:
        return std::nullopt;
      case Tok::Close:
        if (open.size() > 1) {
          open.pop_back();
          continue;
        }
        // A stray "}" at the top level ends the tree. The whole text is still tokenised, so
        // an unterminated quoted string after it fails the parse.
        for (;;) {
          const Tok t = lex.next(text);
          if (t == Tok::End) return root;
          if (t == Tok::Unterminated) return std::nullopt;
        }
      case Tok::String:
        break;
    }
    VdfBlock& block = *open.back();
    switch (lex.next(text)) {
      case Tok::String:
        block.insert_or_assign(std::move(key), VdfValue{std::move(text)});
        break;
      case Tok::Open: {
        if (open.size() > kVdfMaxDepth) return std::nullopt;
        auto it = block.insert_or_assign(std::move(key), VdfValue{VdfBlock{}}).first;
        open.push_back(&std::get<VdfBlock>(it->second.value));
        break;
      }
      case Tok::End:
      case Tok::Close:
      case Tok::Unterminated:
        return std::nullopt;
    }
    // Moved-from strings are valid but unspecified; next() clears them before use.
  }
}

const VdfValue* vdf_lookup(const VdfBlock& block, std::string_view key) {
  const auto it = block.find(key);
  return it == block.end() ? nullptr : &it->second;
}

const VdfValue* vdf_lookup_path(const VdfBlock& block, std::span<const std::string_view> path) {
  if (path.empty()) return nullptr;
  const VdfBlock* current = &block;
  const VdfValue* found = nullptr;
  for (const std::string_view key : path) {
    if (!current) return nullptr;  // the previous key named a string
    found = vdf_lookup(*current, key);
    if (!found) return nullptr;
    current = found->as_block();
  }
  return found;
}

const VdfValue* vdf_lookup_path(const VdfBlock& block, std::initializer_list<std::string_view> path) {
  return vdf_lookup_path(block, std::span<const std::string_view>(path.begin(), path.size()));
}

}  // namespace tw::core
