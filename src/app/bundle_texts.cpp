#include "app/bundle_texts.hpp"


namespace tw::app {
namespace {

// Characters that may follow a home folder when it is the start of a longer path or stands
// alone; a letter or digit would mean another folder ("/home/al" inside "/home/alice").
bool ends_path_part(char c) {
  const auto u = static_cast<unsigned char>(c);
  return !((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '-' ||
           c == '.' || u >= 0x80);
}

}  // namespace

std::string tilde_home(std::string text, std::string_view home) {
  while (home.size() > 1 && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
  if (home.size() <= 1) return text;
  std::string out;
  size_t from = 0;
  for (size_t at = text.find(home); at != std::string::npos; at = text.find(home, at + 1)) {
    const size_t end = at + home.size();
    // Not the tail of a longer name either ("/x/home/alice" is not the home folder).
    const bool starts = at == 0 || (ends_path_part(text[at - 1]) && text[at - 1] != '/' && text[at - 1] != '\\');
    if (!starts || (end < text.size() && !ends_path_part(text[end]))) continue;
    out.append(text, from, at - from);
    out += '~';
    from = end;
    at = end - 1;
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
