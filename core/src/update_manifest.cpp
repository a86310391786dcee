#include "tw/core/update_manifest.hpp"

#include "tw/core/strict_json.hpp"

namespace tw::core::update {

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  const size_t n = std::max(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = i < a.parts.size() ? a.parts[i] : 0;
    const uint32_t y = i < b.parts.size() ? b.parts[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

std::expected<Version, std::string> parse_version(std::string_view text) {
  const auto bad = [&] { return std::unexpected("not a version number: \"" + std::string(text) + "\""); };
  Version v;
  v.text = std::string(text);
  std::string_view rest = text;
  while (true) {
    const auto dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    if (part.empty() || part.size() > 9) return bad();
    uint32_t value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return bad();
      value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    v.parts.push_back(value);
    if (v.parts.size() > 4) return bad();
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  return v;
}

std::expected<Release, std::string> parse_release(std::string_view text) {
  json::Positions positions;
  auto doc = json::parse_strict(text, &positions);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected("expected an object, found " + json::kind_name(*doc));
  const json::ObjectReader root(*doc, "", &positions);

  Release release;
  auto version = root.string("version");
  if (!version) return std::unexpected(version.error());
  if (!*version) return std::unexpected(root.missing("version"));
  auto parsed = parse_version(**version);
  if (!parsed) return std::unexpected(parsed.error() + json::where(&positions, "/version"));
  release.version = std::move(*parsed);

  auto notes = root.nullable_string("notes");
  if (!notes) return std::unexpected(notes.error());
  release.notes = std::move(*notes);
  auto date = root.nullable_string("date");
  if (!date) return std::unexpected(date.error());
  release.date = std::move(*date);

  auto platforms = root.object("platforms");
  if (!platforms) return std::unexpected(platforms.error());
  if (!*platforms) return std::unexpected(root.missing("platforms"));
  const std::string base = root.child_pointer("platforms");
  for (const auto& [name, entry] : (*platforms)->items()) {
    const std::string pointer = json::pointer_append(base, name);
    if (!entry.is_object()) {
      return std::unexpected("invalid type: " + json::kind_name(entry) + ", expected an object" +
                             json::where(&positions, pointer));
    }
    const json::ObjectReader build(entry, pointer, &positions);
    PlatformBuild out;
    for (auto [key, target] : {std::pair{"url", &out.url}, std::pair{"signature", &out.signature}}) {
      auto value = build.string(key);
      if (!value) return std::unexpected(value.error());
      if (!*value) return std::unexpected(build.missing(key));
      *target = std::move(**value);
    }
    release.platforms.emplace(name, std::move(out));
  }
  return release;
}

}  // namespace tw::core::update
