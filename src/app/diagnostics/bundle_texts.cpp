#include "app/diagnostics/bundle_texts.hpp"

namespace tw::app {

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Letters, digits and the punctuation of file names: a neighbour of this kind means the match
// is part of another name ("/home/al" inside "/home/alice" or "/home/al.old").
bool is_name_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '-' ||
         c == '.' || u >= 0x80;
}

char fold(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c == '\\' ? '/' : c;
}

// Whether `pattern` stands at `at` in `text`, ignoring ASCII case and the kind of separator:
// the game under a compatibility layer writes "/home/al" as "Z:\HOME\AL" or "z:\home\al".
bool spelled_at(std::string_view text, size_t at, std::string_view pattern) {
  if (text.size() - at < pattern.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    if (fold(text[at + k]) != fold(pattern[k])) return false;
  }
  return true;
}

bool is_drive_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the path component that ends with the separator at `sep` is "home" or "users" (any
// case): the folders that hold accounts' home folders on every system we meet.
bool follows_homes_folder(std::string_view text, size_t sep) {
  size_t start = sep;
  while (start > 0 && is_name_char(text[start - 1])) --start;
  const std::string_view part = text.substr(start, sep - start);
  return spelled_at(part, 0, "home") ? part.size() == 4 : (part.size() == 5 && spelled_at(part, 0, "users"));
}

}  // namespace

std::string tilde_home(std::string text, std::string_view home) {
  while (home.size() > 1 && is_separator(home.back())) home.remove_suffix(1);
  if (home.size() <= 1) return text;
  const size_t last_sep = home.find_last_of("/\\");
  const std::string_view account = last_sep == std::string_view::npos ? std::string_view() : home.substr(last_sep + 1);
  const bool unix_home = is_separator(home.front());

  std::string out;
  size_t from = 0;  // text[from, at) is still to be copied
  for (size_t at = 0; at < text.size();) {
    const bool free_before = at == 0 || !is_name_char(text[at - 1]);
    // The home folder in any spelling, also after "/" (a file URL: "file:///home/al") or, for a
    // Unix home, behind a drive letter ("Z:\home\al").
    if (free_before && spelled_at(text, at, home)) {
      const size_t end = at + home.size();
      if (end == text.size() || !is_name_char(text[end])) {
        size_t start = at;
        if (unix_home && at >= 2 && text[at - 1] == ':' && is_drive_letter(text[at - 2]) &&
            (at == 2 || !is_name_char(text[at - 3]))) {
          start = at - 2;
        }
        out.append(text, from, start - from);
        out += '~';
        from = at = end;
        continue;
      }
    }
    // The account name as the folder inside another "home" or "users" folder ("C:\Users\al",
    // "/var/home/al"): only there, so a name that is also a word or an ordinary folder name
    // ("~/.steam/root" for the account "root") is left alone.
    if (!account.empty() && at > 0 && is_separator(text[at - 1]) && spelled_at(text, at, account) &&
        follows_homes_folder(text, at - 1)) {
      const size_t end = at + account.size();
      if (end == text.size() || !is_name_char(text[end])) {
        out.append(text, from, at - from);
        out += "<user>";
        from = at = end;
        continue;
      }
    }
    ++at;
  }
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

void tilde_home(Json& value, std::string_view home) {
  if (value.is_string()) {
    value = tilde_home(value.get<std::string>(), home);
  } else if (value.is_structured()) {
    for (auto& item : value) tilde_home(item, home);
  }
}

}  // namespace tw::app
