// The A2S sweep benchmark: 1,000 live queries (the work of one server-list refresh) against a
// loopback responder that plays 1,000 servers, made first by our `a2s_ping` and then, in the
// same run against the same responder, by the gamedig package (node script beside this file).
// Every server challenges first and then answers with an info reply of realistic size, so each
// query is two exchanges, as with real servers. Both clients must read every reply correctly
// (gamedig doing so also shows that the responder speaks real A2S); the queries-per-second of
// both and their ratio are printed. With --qstat the C query tool (Debian's qstat, installed as
// quakestat) makes the same sweep too, with the same number of queries in flight; its time is
// the whole process's, from start to exit.
//
//   tw_a2s_sweep [--node PATH] [--script PATH/sweep.mjs] [--qstat PATH] [--queries N] [--rounds R]
//
// Without --script only our side runs. Exit status 1 when any query of any client fails.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "a2s_responder.hpp"
#include "app/json.hpp"
#include "app/servers/a2s_query.hpp"
#include "tw/platform/platform.hpp"

namespace {

using namespace std::chrono_literals;
using tw::app::A2sTarget;

constexpr size_t kInFlight = tw::app::kA2sMaxInFlight;  // gamedig gets the same limit
constexpr tw::core::A2sChallenge kChallenge = {0x5E, 0x11, 0xA7, 0x02};

// The name each server reports; the node script builds the same text to check what it read.
std::string server_name(uint16_t port) {
  return "Night Ops | Conflict | EU #" + std::to_string(port) + " | Discord: nightops-community | PvE";
}

// About 210 bytes, like a populated server's reply: long name, scenario, version, keywords
// and the extra-data block.
tw::test::Bytes info_reply(uint16_t port) {
  tw::core::A2sInfo info;
  info.protocol = 17;
  info.name = server_name(port);
  info.map = "Everon";
  info.folder = "ArmaReforger";
  info.game = "Conflict - Everon (Modded, 128 players)";
  info.appId = 0x9BC0;
  info.players = static_cast<uint8_t>(port % 128);
  info.maxPlayers = 128;
  info.serverType = 'd';
  info.environment = 'l';
  info.version = "1.2.0.76";
  info.gamePort = 2001;
  info.steamId = 90171234567890123ULL;
  info.keywords = "conflict,everon,pve,eu,modded,discord,rhs";
  info.gameId = 1874880;
  return tw::test::encode_info_reply(info);
}

struct Round {
  size_t ok = 0;
  double seconds = 0;
  std::string first_error;
  double qps(size_t n) const { return seconds > 0 ? static_cast<double>(n) / seconds : 0; }
};

Round our_sweep(const tw::platform::Platform& platform, const std::vector<A2sTarget>& targets) {
  const auto start = std::chrono::steady_clock::now();
  const auto results = tw::app::a2s_ping(platform, targets);
  Round round;
  round.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (const auto& r : results) {
    if (r.ok && r.name == server_name(r.port) && r.maxPlayers == 128u) {
      ++round.ok;
    } else if (round.first_error.empty()) {
      round.first_error = r.error.value_or("unexpected fields from port " + std::to_string(r.port));
    }
  }
  return round;
}

std::vector<Round> gamedig_sweep(const tw::platform::Platform& platform, const std::string& node,
                                 const std::string& script, const std::vector<uint16_t>& ports, int rounds) {
  std::string list;
  for (uint16_t p : ports) list += (list.empty() ? "" : ",") + std::to_string(p);
  auto run = platform.run_captured(node, {script, list, std::to_string(rounds), std::to_string(kInFlight)});
  std::vector<Round> out;
  if (!run) {
    std::fprintf(stderr, "cannot start %s: %s\n", node.c_str(), run.error().c_str());
    return out;
  }
  if (run->exit_code != 0) std::fprintf(stderr, "%s", run->err.c_str());
  // One JSON object per line: {"ok":N,"seconds":S,"firstError":...}
  size_t start = 0;
  while (start < run->out.size()) {
    const size_t end = std::min(run->out.find('\n', start), run->out.size());
    const auto line = tw::Json::parse(run->out.substr(start, end - start), nullptr, false);
    start = end + 1;
    if (!line.is_object()) continue;
    Round r;
    r.ok = line.value("ok", size_t{0});
    r.seconds = line.value("seconds", 0.0);
    if (line.contains("firstError") && line["firstError"].is_string()) r.first_error = line["firstError"];
    out.push_back(r);
  }
  return out;
}

// qstat reads the servers from a file and prints one line per server in its raw form:
// "A2S<TAB>address<TAB>name<TAB>map<TAB>…"; a server that did not answer has no name field.
std::vector<Round> qstat_sweep(const tw::platform::Platform& platform, const std::string& qstat,
                               const std::vector<uint16_t>& ports, int rounds) {
  std::vector<Round> out;
  char list_path[] = "/tmp/tw_a2s_qstat_XXXXXX";
  const int fd = ::mkstemp(list_path);
  if (fd < 0) return out;
  std::string list;
  for (uint16_t p : ports) list += "127.0.0.1:" + std::to_string(p) + "\n";
  const bool written = ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size());
  ::close(fd);
  for (int i = 0; written && i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto run = platform.run_captured(qstat, {"-default", "a2s", "-f", list_path, "-maxsim", std::to_string(kInFlight),
                                             "-raw", "\t", "-nh", "-timeout", "3"});
    Round r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!run) {
      std::fprintf(stderr, "cannot start %s: %s\n", qstat.c_str(), run.error().c_str());
      break;
    }
    size_t at = 0;
    while (at < run->out.size()) {
      const size_t end = std::min(run->out.find('\n', at), run->out.size());
      const std::string line = run->out.substr(at, end - at);
      at = end + 1;
      std::vector<std::string> fields;
      for (size_t f = 0, tab; f <= line.size(); f = tab + 1) {
        tab = std::min(line.find('\t', f), line.size());
        fields.push_back(line.substr(f, tab - f));
      }
      const size_t colon = fields.size() > 1 ? fields[1].rfind(':') : std::string::npos;
      const auto port = colon == std::string::npos ? 0 : std::atoi(fields[1].c_str() + colon + 1);
      if (fields.size() > 2 && fields[2] == server_name(static_cast<uint16_t>(port))) {
        ++r.ok;
      } else if (r.first_error.empty()) {
        r.first_error = line.substr(0, 120);
      }
    }
    out.push_back(r);
  }
  ::unlink(list_path);
  return out;
}

double best_qps(const std::vector<Round>& rounds, size_t n) {
  double best = 0;
  for (const auto& r : rounds) best = std::max(best, r.qps(n));
  return best;
}

double median_qps(const std::vector<Round>& rounds, size_t n) {
  std::vector<double> v;
  for (const auto& r : rounds) v.push_back(r.qps(n));
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string node = "node", script, qstat;
  size_t queries = 1000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--node") node = value;
    else if (key == "--script") script = value;
    else if (key == "--qstat") qstat = value;
    else if (key == "--queries") queries = std::stoul(value);
    else if (key == "--rounds") rounds = std::stoi(value);
  }

  // One socket per server: both clients then see 1,000 distinct peers, as in a real refresh.
  tw::test::UdpResponder responder(
      [](const tw::test::Request& r) -> std::optional<tw::test::Bytes> {
        if (tw::test::request_challenge(r.bytes) == kChallenge) return info_reply(r.local_port);
        return tw::test::encode_challenge_reply(kChallenge);
      },
      0ms, queries);
  std::vector<A2sTarget> targets;
  for (uint16_t port : responder.ports()) targets.push_back({"127.0.0.1", port});

  const auto platform = tw::platform::make_native_platform();
  (void)our_sweep(*platform, std::vector<A2sTarget>(targets.begin(), targets.begin() + std::min<size_t>(64, queries)));

  std::vector<Round> ours;
  for (int i = 0; i < rounds; ++i) ours.push_back(our_sweep(*platform, targets));
  std::vector<Round> theirs;
  if (!script.empty()) theirs = gamedig_sweep(*platform, node, script, responder.ports(), rounds);
  std::vector<Round> c_tool;
  if (!qstat.empty()) c_tool = qstat_sweep(*platform, qstat, responder.ports(), rounds);

  bool all_ok = true;
  auto report = [&](const char* who, const std::vector<Round>& rs) {
    for (size_t i = 0; i < rs.size(); ++i) {
      std::printf("%-8s round %zu: %zu/%zu ok in %.3f s = %.0f queries/s%s%s\n", who, i + 1, rs[i].ok, queries,
                  rs[i].seconds, rs[i].qps(queries), rs[i].first_error.empty() ? "" : "; first failure: ",
                  rs[i].first_error.c_str());
      all_ok = all_ok && rs[i].ok == queries;
    }
  };
  std::printf("A2S sweep: %zu servers on 127.0.0.1 (challenge, then a %zu-byte info reply), %zu in flight\n", queries,
              info_reply(responder.port()).size(), kInFlight);
  report("ours", ours);
  report("gamedig", theirs);
  report("qstat", c_tool);
  const double our_best = best_qps(ours, queries), our_median = median_qps(ours, queries);
  std::printf("ours:    best %.0f, median %.0f queries/s\n", our_best, our_median);
  if (!script.empty()) {
    if (theirs.empty()) {
      std::printf("gamedig: no result\n");
      return 1;
    }
    const double their_best = best_qps(theirs, queries), their_median = median_qps(theirs, queries);
    std::printf("gamedig: best %.0f, median %.0f queries/s\n", their_best, their_median);
    if (their_median > 0) {
      std::printf("ratio ours/gamedig (medians): %.2f (target: at least 2.00)\n", our_median / their_median);
    }
  }
  if (!qstat.empty()) {
    if (c_tool.empty()) {
      std::printf("qstat: no result\n");
      return 1;
    }
    const double their_best = best_qps(c_tool, queries), their_median = median_qps(c_tool, queries);
    std::printf("qstat:   best %.0f, median %.0f queries/s\n", their_best, their_median);
    if (their_median > 0) std::printf("ratio ours/qstat (medians): %.2f\n", our_median / their_median);
  }
  return all_ok ? 0 : 1;
}
