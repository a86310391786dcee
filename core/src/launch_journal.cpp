#include "tw/core/launch_journal.hpp"

#include <algorithm>
#include <map>

#include "tw/core/strict_json.hpp"

namespace tw::core {
namespace {

namespace sj = json;
using Value = sj::Value;

template <class T>
using Result = std::expected<T, std::string>;

Result<std::string> take(const sj::ObjectReader& r, std::string_view key) {
  auto v = r.string(key);
  if (!v) return std::unexpected(v.error());
  if (!*v) return std::unexpected(r.missing(key));
  return std::move(**v);
}

Result<std::optional<std::string>> take_nullable(const sj::ObjectReader& r, std::string_view key) {
  auto v = r.nullable_string(key);
  if (!v) return std::unexpected(v.error());
  return std::move(*v);
}

// Calls `each` with a reader for every element of the array member `key` (absent = none).
template <class Each>
Result<void> for_each_object(const sj::ObjectReader& r, std::string_view key, const sj::Positions& positions,
                             Each&& each) {
  const auto items = r.array(key);
  if (!items) return std::unexpected(items.error());
  if (!*items) return {};
  const std::string base = r.child_pointer(key);
  size_t index = 0;
  for (const auto& item : **items) {
    const std::string pointer = sj::pointer_append(base, std::to_string(index));
    if (!item.is_object()) {
      return std::unexpected("invalid type: " + sj::kind_name(item) + ", expected an object for `" + std::string(key) +
                             "[" + std::to_string(index) + "]`" + sj::where(&positions, pointer));
    }
    if (auto done = each(sj::ObjectReader(item, pointer, &positions)); !done) return done;
    ++index;
  }
  return {};
}

Result<PinnedMod> read_mod(const sj::ObjectReader& m) {
  PinnedMod mod;
  auto guid = take(m, "guid");
  if (!guid) return std::unexpected(guid.error());
  auto name = take(m, "name");
  if (!name) return std::unexpected(name.error());
  auto version = take_nullable(m, "version");
  if (!version) return std::unexpected(version.error());
  return PinnedMod{std::move(*guid), std::move(*name), std::move(*version)};
}

Value mod_json(std::string_view guid, std::string_view name, const std::optional<std::string>& version) {
  Value j = Value::object();
  j["guid"] = guid;
  j["name"] = name;
  j["version"] = version ? Value(*version) : Value(nullptr);
  return j;
}

// Days from 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::expected<LaunchJournal, std::string> parse_launch_journal(std::string_view text) {
  sj::Positions positions;
  const auto doc = sj::parse_strict(text, &positions);
  if (!doc) return std::unexpected(doc.error());
  if (!doc->is_object()) return std::unexpected("invalid type: " + sj::kind_name(*doc) + ", expected an object");
  const sj::ObjectReader r(*doc, "", &positions);
  LaunchJournal journal;

  auto entries = for_each_object(r, "entries", positions, [&](const sj::ObjectReader& e) -> Result<void> {
    JournalEntry entry;
    auto at = take(e, "at");
    if (!at) return std::unexpected(at.error());
    auto local = take(e, "localAt");
    if (!local) return std::unexpected(local.error());
    auto profile = take_nullable(e, "profileId");
    if (!profile) return std::unexpected(profile.error());
    auto connect = take_nullable(e, "connect");
    if (!connect) return std::unexpected(connect.error());
    entry = {std::move(*at), std::move(*local), std::move(*profile), std::move(*connect), {}};
    auto mods = for_each_object(e, "mods", positions, [&](const sj::ObjectReader& m) -> Result<void> {
      auto mod = read_mod(m);
      if (!mod) return std::unexpected(mod.error());
      entry.mods.push_back({std::move(mod->guid), std::move(mod->name), mod->version.value_or("")});
      return {};
    });
    if (!mods) return mods;
    journal.entries.push_back(std::move(entry));
    return {};
  });
  if (!entries) return std::unexpected(entries.error());

  const auto undo = r.object("undo", /*allow_null=*/true);
  if (!undo) return std::unexpected(undo.error());
  if (*undo && !(*undo)->is_null()) {
    const sj::ObjectReader u(**undo, r.child_pointer("undo"), &positions);
    RevertUndo record;
    auto profile = take(u, "profileId");
    if (!profile) return std::unexpected(profile.error());
    auto good_at = take(u, "goodAt");
    if (!good_at) return std::unexpected(good_at.error());
    record.profileId = std::move(*profile);
    record.goodAt = std::move(*good_at);
    auto previous = for_each_object(u, "previous", positions, [&](const sj::ObjectReader& m) -> Result<void> {
      auto mod = read_mod(m);
      if (!mod) return std::unexpected(mod.error());
      record.previous.push_back(std::move(*mod));
      return {};
    });
    if (!previous) return std::unexpected(previous.error());
    journal.undo = std::move(record);
  }
  return journal;
}

nlohmann::ordered_json to_json(const LaunchJournal& journal) {
  Value out = Value::object();
  Value entries = Value::array();
  for (const auto& e : journal.entries) {
    Value j = Value::object();
    j["at"] = e.at;
    j["localAt"] = e.localAt;
    j["profileId"] = e.profileId ? Value(*e.profileId) : Value(nullptr);
    j["connect"] = e.connect ? Value(*e.connect) : Value(nullptr);
    Value mods = Value::array();
    for (const auto& m : e.mods) mods.push_back(mod_json(m.guid, m.name, m.version));
    j["mods"] = std::move(mods);
    entries.push_back(std::move(j));
  }
  out["entries"] = std::move(entries);
  if (journal.undo) {
    Value u = Value::object();
    u["profileId"] = journal.undo->profileId;
    u["goodAt"] = journal.undo->goodAt;
    Value previous = Value::array();
    for (const auto& m : journal.undo->previous) previous.push_back(mod_json(m.guid, m.name, m.version));
    u["previous"] = std::move(previous);
    out["undo"] = std::move(u);
  } else {
    out["undo"] = nullptr;
  }
  return out;
}

void append_launch(LaunchJournal& journal, JournalEntry entry) {
  journal.entries.push_back(std::move(entry));
  if (journal.entries.size() > kJournalLimit) {
    journal.entries.erase(journal.entries.begin(),
                          journal.entries.begin() + static_cast<std::ptrdiff_t>(journal.entries.size() - kJournalLimit));
  }
  journal.undo.reset();
}

std::optional<int64_t> civil_seconds(std::string_view t) {
  // "YYYY-MM-DDThh:mm:ss": the year may be longer than four digits, the rest is fixed.
  const auto tpos = t.find('T');
  if (tpos == std::string_view::npos || tpos < 7 || t.size() != tpos + 9) return std::nullopt;
  const auto number = [&](size_t from, size_t len) -> std::optional<int64_t> {
    int64_t v = 0;
    for (size_t i = from; i < from + len; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  const size_t ylen = tpos - 6;
  if (ylen > 9 || t[ylen] != '-' || t[ylen + 3] != '-' || t[tpos + 3] != ':' || t[tpos + 6] != ':') return std::nullopt;
  const auto y = number(0, ylen), mo = number(ylen + 1, 2), d = number(ylen + 4, 2);
  const auto h = number(tpos + 1, 2), mi = number(tpos + 4, 2), s = number(tpos + 7, 2);
  if (!y || !mo || !d || !h || !mi || !s || *mo < 1 || *mo > 12 || *d < 1 || *d > 31) return std::nullopt;
  return days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d)) * 86400 + *h * 3600 + *mi * 60 + *s;
}

std::string_view outcome_name(LaunchOutcome outcome) {
  switch (outcome) {
    case LaunchOutcome::Clean:
      return "clean";
    case LaunchOutcome::Crash:
      return "crash";
    case LaunchOutcome::Unknown:
      break;
  }
  return "unknown";
}

std::vector<OutcomeMatch> match_outcomes(const std::vector<JournalEntry>& entries,
                                         const std::vector<SessionStart>& sessions) {
  // Sessions on the time line, oldest first; names that do not read are left out.
  std::vector<std::pair<int64_t, const SessionStart*>> timeline;
  for (const auto& s : sessions) {
    if (const auto at = civil_seconds(s.startedAt)) timeline.emplace_back(*at, &s);
  }
  std::stable_sort(timeline.begin(), timeline.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<OutcomeMatch> out(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto start = civil_seconds(entries[i].localAt);
    if (!start) continue;
    int64_t end = *start + kOutcomeWindowSeconds;
    if (i + 1 < entries.size()) {
      if (const auto next = civil_seconds(entries[i + 1].localAt)) end = std::min(end, *next - 1);
    }
    const auto first = std::lower_bound(timeline.begin(), timeline.end(), *start,
                                        [](const auto& item, int64_t value) { return item.first < value; });
    if (first == timeline.end() || first->first > end) continue;
    out[i] = {first->second->hasCrash ? LaunchOutcome::Crash : LaunchOutcome::Clean, first->second->dirName};
  }
  return out;
}

std::optional<size_t> last_good_before(const std::vector<JournalEntry>& entries,
                                       const std::vector<OutcomeMatch>& outcomes, size_t index) {
  for (size_t i = std::min(index, entries.size()); i-- > 0;) {
    if (entries[i].profileId == entries[index].profileId && outcomes[i].outcome == LaunchOutcome::Clean) return i;
  }
  return std::nullopt;
}

std::vector<ModChange> diff_mods(const std::vector<JournalMod>& good, const std::vector<JournalMod>& now) {
  std::map<std::string, const JournalMod*> before;
  for (const auto& m : good) before.emplace(ascii_upper(m.guid), &m);
  std::map<std::string, bool> seen;
  std::vector<ModChange> out;
  for (const auto& m : now) {
    const std::string key = ascii_upper(m.guid);
    seen[key] = true;
    const auto it = before.find(key);
    if (it == before.end()) {
      out.push_back({ModChange::Kind::Added, key, m.name, "", m.version});
    } else if (it->second->version != m.version) {
      out.push_back({ModChange::Kind::Changed, key, m.name, it->second->version, m.version});
    }
  }
  for (const auto& m : good) {
    const std::string key = ascii_upper(m.guid);
    if (!seen.contains(key)) out.push_back({ModChange::Kind::Removed, key, m.name, m.version, ""});
  }
  return out;
}

std::string change_line(const ModChange& c) {
  switch (c.kind) {
    case ModChange::Kind::Added:
      return c.name + " added";
    case ModChange::Kind::Removed:
      return c.name + " removed";
    case ModChange::Kind::Changed:
      break;
  }
  return c.name + " " + c.from + " \xE2\x86\x92 " + c.to;
}

}  // namespace tw::core
