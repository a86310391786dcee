// fetch_servers and fetch_server against a fake directory on the loopback interface, reached
// through the real HTTP client. Waits between attempts go to a recording sleeper.
#include "app/servers/directory_client.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "command_test_support.hpp"
#include "commands/servers.hpp"
#include "fake_platform.hpp"
#include "tw/core/server_directory.hpp"

namespace tw::app {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

constexpr char kListPath[] = "/servers?filter[game]=reforger&page[size]=100";
constexpr char kPageBody[] =
    R"({"data":[{"id":"24012345","attributes":{"name":"Night Ops","ip":"203.0.113.5","port":2001,"portQuery":17777,)"
    R"("players":42,"maxPlayers":64,"status":"online","details":{"reforger":{"scenarioName":"Conflict - Everon"}}}}],)"
    R"("links":{"next":"NEXT"},"meta":{"total":2718}})";
constexpr auto kClientLimit = 250ms;  // the test client's limit per request: a slower answer is a transport failure

// Answers every GET from a queue of scripted answers (a 200 with kPageBody once it runs dry)
// and records what each request looked like.
class FakeDirectory {
 public:
  struct Answer {
    int status = 200;
    std::string body = kPageBody;
    ms delay{0};  // longer than kClientLimit: the client gives up (a transport failure)
    std::vector<std::pair<std::string, std::string>> headers = {};
  };
  struct Seen {
    std::string target;
    std::optional<std::string> authorization;
  };

  FakeDirectory() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Answer answer;
      {
        std::lock_guard lock(mu_);
        Seen seen{req.target, std::nullopt};
        if (req.has_header("Authorization")) seen.authorization = req.get_header_value("Authorization");
        seen_.push_back(std::move(seen));
        if (!answers_.empty()) {
          answer = answers_.front();
          answers_.pop_front();
        }
      }
      if (answer.delay > 0ms) std::this_thread::sleep_for(answer.delay);
      if (gate_ && gate_()) {
        std::lock_guard lock(mu_);
        ++refused_;
        res.status = 429;
        return;
      }
      std::string body = answer.body;
      if (const auto at = body.find("NEXT"); at != std::string::npos) body.replace(at, 4, base() + "/servers?page[key]=2");
      res.status = answer.status;
      for (const auto& [name, value] : answer.headers) res.set_header(name, value);
      res.set_content(body, "application/json");
    });
    // One request per connection: a kept-alive connection would hold up stop() for seconds.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the accept loop runs would go unnoticed and leave the loop waiting.
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~FakeDirectory() {
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void script(std::vector<Answer> answers) {
    std::lock_guard lock(mu_);
    answers_.assign(answers.begin(), answers.end());
  }
  std::vector<Seen> seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // Asked on every request: true answers it with 429 (as a directory over its limits does).
  void gate(std::function<bool()> over_limit) { gate_ = std::move(over_limit); }
  int refused() const {
    std::lock_guard lock(mu_);
    return refused_;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& s : seen()) out.push_back(s.target);
    return out;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<Answer> answers_;
  std::vector<Seen> seen_;
  std::function<bool()> gate_;
  int refused_ = 0;
};

class ServersTest : public ::testing::Test {
 protected:
  // The state the commands run in: the fake directory as the configured base URL.
  test::StateFixture& state(std::optional<std::string> token = std::nullopt, std::string base = "",
                            ms client_limit = kClientLimit) {
    app::AppConfig config;
    config.battlemetricsToken = std::move(token);
    app::Endpoints endpoints;
    endpoints.battlemetrics = base.empty() ? directory_.base() : base;
    fixture_ = std::make_unique<test::StateFixture>(std::make_unique<platform::FakePlatform>(),
                                                    app::make_http_client({.total_timeout = client_limit}),
                                                    std::move(config), std::move(endpoints));
    return *fixture_;
  }
  // The real clock, with waits recorded instead of slept (these tests send too few requests
  // to wait for a turn).
  DirectoryClock recorder() {
    return {.now = [] { return std::chrono::steady_clock::now(); }, .sleep = [this](ms wait) { waits_.push_back(wait); }};
  }
  std::expected<core::ServerPage, std::string> list(ServerQueryOpts opts) {
    if (!fixture_) state();
    return fetch_servers(*fixture_->state, opts, recorder());
  }

  FakeDirectory directory_;
  std::unique_ptr<test::StateFixture> fixture_;
  std::vector<ms> waits_;
};

TEST_F(ServersTest, ListUrlsFromSearchAndNextKey) {
  ASSERT_TRUE(list({}));
  ASSERT_TRUE(list({.search = " \t Rock & Roll caf\xC3\xA9\xE3\x80\x80", .pageSize = 20}));
  ASSERT_TRUE(list({.search = "   "}));
  ASSERT_TRUE(list({.search = "a-Z_0.9~", .nextKey = ""}));
  const std::string next = directory_.base() + "/servers?filter[game]=reforger&page[size]=100&page[key]=1732094400000%2C7";
  ASSERT_TRUE(list({.search = "ignored", .nextKey = next}));
  EXPECT_EQ(directory_.targets(),
            (std::vector<std::string>{kListPath, std::string(kListPath) + "&filter[search]=Rock%20%26%20Roll%20caf%C3%A9",
                                      kListPath, std::string(kListPath) + "&filter[search]=a-Z_0.9~",
                                      "/servers?filter[game]=reforger&page[size]=100&page[key]=1732094400000%2C7"}));
  EXPECT_TRUE(waits_.empty());
}

TEST_F(ServersTest, MapsTheAnswerIntoAPage) {
  const auto page = list({});
  ASSERT_TRUE(page) << page.error();
  ASSERT_EQ(page->servers.size(), 1u);
  EXPECT_EQ(page->servers[0].name, "Night Ops");
  EXPECT_EQ(page->servers[0].portQuery, 17777);
  EXPECT_EQ(page->servers[0].scenarioName, "Conflict - Everon");
  EXPECT_EQ(page->nextKey, directory_.base() + "/servers?page[key]=2");
  EXPECT_EQ(page->totalEstimate, 2718u);

  directory_.script({{.body = R"({"data":5,"meta":{"count":3}})"}});
  EXPECT_EQ(list({}), (core::ServerPage{{}, std::nullopt, 3}));
}

TEST_F(ServersTest, OneServerByCleanedId) {
  state();
  const auto page = fetch_server(*fixture_->state, " #24 01-23\t45 ", recorder());
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->servers.size(), 1u);
  EXPECT_EQ(directory_.targets(), std::vector<std::string>{"/servers/24012345"});

  const auto invalid = fetch_server(*fixture_->state, " #-/\xC3\xA9 ", recorder());
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error(), "Invalid server id.");
  EXPECT_EQ(directory_.seen().size(), 1u) << "no request for an invalid id";
}

TEST_F(ServersTest, TokenOnlyWhenSet) {
  state("s3cret");
  ASSERT_TRUE(list({}));
  ASSERT_TRUE(fetch_server(*fixture_->state, "7", recorder()));
  state("");
  ASSERT_TRUE(list({}));
  state(std::nullopt);
  ASSERT_TRUE(list({}));
  const auto seen = directory_.seen();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].authorization, "Bearer s3cret");
  EXPECT_EQ(seen[1].authorization, "Bearer s3cret");
  EXPECT_EQ(seen[2].authorization, std::nullopt);
  EXPECT_EQ(seen[3].authorization, std::nullopt);
}

TEST_F(ServersTest, ForeignNextKeyIsRefusedWithoutARequest) {
  state("s3cret");
  FakeDirectory elsewhere;
  const std::string foreign[] = {
      elsewhere.base() + "/servers?page[key]=2",
      "https://127.0.0.1:" + directory_.base().substr(directory_.base().rfind(':') + 1) + "/servers",
      "http://localhost:" + directory_.base().substr(directory_.base().rfind(':') + 1) + "/servers",
      "http://127.0.0.1@" + elsewhere.base().substr(7) + "/servers",
      "/servers?page[key]=2",
  };
  for (const auto& key : foreign) {
    const auto r = list({.nextKey = key});
    ASSERT_FALSE(r) << key;
    EXPECT_EQ(r.error(), "Refused a next-page link outside the server directory (" + key + ")");
  }
  EXPECT_TRUE(directory_.seen().empty());
  EXPECT_TRUE(elsewhere.seen().empty()) << "the token never left for another host";
}

TEST_F(ServersTest, RetryPolicy) {
  using A = FakeDirectory::Answer;
  const A kStall{.delay = kClientLimit + 200ms};
  struct Case {
    const char* name;
    std::vector<A> answers;
    std::vector<ms> waits;
    size_t requests;
    std::optional<std::string> error;  // nothing: a page comes back
  };
  const Case cases[] = {
      {"429 twice, then a page", {{429}, {429}}, {3000ms, 3000ms}, 3, std::nullopt},
      {"transport failure, then 503", {kStall, {503}}, {600ms}, 2, "No signal from BattleMetrics relay (HTTP 503)"},
      {"429 three times",
       {{429}, {429}, {429}},
       {3000ms, 3000ms},
       3,
       "No signal from BattleMetrics relay after retries (rate limited (HTTP 429))"},
      {"transport failure, 429, then a page", {kStall, {429}}, {600ms, 3000ms}, 3, std::nullopt},
      {"429, transport failure, then a page", {{429}, kStall}, {3000ms, 1200ms}, 3, std::nullopt},
      {"404 ends at once", {{404}}, {}, 1, "No signal from BattleMetrics relay (HTTP 404)"},
      {"a redirect is a status like any other", {{301}}, {}, 1, "No signal from BattleMetrics relay (HTTP 301)"},
      {"malformed body, no retry",
       {{200, "<html>busy</html>"}},
       {},
       1,
       "BattleMetrics sent malformed data (expected value at line 1 column 1)"},
      {"duplicate keys are malformed",
       {{203, R"({"data":[],"data":[]})"}},
       {},
       1,
       "BattleMetrics sent malformed data (duplicate field `data` at line 1 column 12)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDirectory directory;
    directory.script(c.answers);
    state(std::nullopt, directory.base());
    waits_.clear();
    const auto r = list({});
    EXPECT_EQ(waits_, c.waits);
    EXPECT_EQ(directory.seen().size(), c.requests);
    if (c.error) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->servers.size(), 1u);
    }
  }
}

TEST_F(ServersTest, TransportFailuresCarryTheLastText) {
  // A port whose number holds "429" would make the client's text look like a rate limit
  // (which, by the rule, waits 3000 ms): take another.
  std::string closed;
  do {
    FakeDirectory gone;
    closed = gone.base();
  } while (closed.find("429") != std::string::npos);
  state(std::nullopt, closed);
  const auto refused = list({});
  ASSERT_FALSE(refused);
  EXPECT_EQ(waits_, (std::vector<ms>{600ms, 1200ms}));
  // The client's own text for this failure (its details, such as timings, may differ between
  // two tries, so the lead is compared).
  const auto direct = fixture_->state->http->send({.url = closed + kListPath});
  ASSERT_FALSE(direct);
  const std::string lead = direct.error().substr(0, direct.error().find(" ("));
  EXPECT_TRUE(refused.error().starts_with("No signal from BattleMetrics relay after retries (" + lead))
      << refused.error();
  EXPECT_TRUE(refused.error().ends_with(")"));

  FakeDirectory stalling;
  stalling.script({{.delay = kClientLimit + 200ms}, {.delay = kClientLimit + 200ms}, {.delay = kClientLimit + 200ms}});
  state(std::nullopt, stalling.base());
  waits_.clear();
  const auto timed_out = list({});
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(waits_, (std::vector<ms>{600ms, 1200ms}));
  EXPECT_EQ(stalling.seen().size(), 3u);
  EXPECT_NE(timed_out.error().find("timed out"), std::string::npos) << timed_out.error();
}

TEST_F(ServersTest, CommandsReadTheirArguments) {
  bridge::CommandTable table;
  commands::register_servers(table);
  for (const char* name : {"fetch_servers", "fetch_server"}) {
    ASSERT_TRUE(table.find(name)) << name;
    EXPECT_EQ(table.find(name)->runs_on, bridge::RunsOn::Task);
  }
  auto& f = state();
  const auto page = f.call(table, "fetch_servers", Json::parse(R"({"opts":{"search":null,"nextKey":null,"pageSize":20,"x":[]}})"));
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ((*page)["servers"][0]["id"], "24012345");
  EXPECT_EQ((*page)["totalEstimate"], 2718);
  EXPECT_TRUE(f.call(table, "fetch_servers", Json::parse(R"({"opts":{}})")));
  const auto one = f.call(table, "fetch_server", Json::parse(R"({"id":"24012345"})"));
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(directory_.targets().back(), "/servers/24012345");

  for (const char* bad : {R"({"opts":{"search":5}})", R"({"opts":{"pageSize":"100"}})", R"({"opts":{"pageSize":-1}})",
                          R"({"opts":{"nextKey":false}})"}) {
    EXPECT_FALSE(f.call(table, "fetch_servers", Json::parse(bad))) << bad;
  }
  EXPECT_EQ(directory_.seen().size(), 3u) << "refused arguments send nothing";
}

TEST_F(ServersTest, OversizedAnswersAreRefusedByName) {
  // A million bare servers on one page: refused on the way in, once, without a retry.
  std::string million = R"({"data":[)";
  for (int i = 0; i < 1'000'000; ++i) million += (i ? "," : "") + std::string(R"({"id":"1","attributes":{}})");
  million += "]}";
  ASSERT_GT(million.size(), kDirectoryMaxBody);
  // A compact page with one server too many fits the body bound and is refused by its count.
  std::string crowded = R"({"data":[)";
  for (size_t i = 0; i <= core::kDirectoryMaxServersPerPage; ++i) crowded += (i ? "," : "") + std::string(R"({"id":"1","attributes":{}})");
  crowded += "]}";
  ASSERT_LT(crowded.size(), kDirectoryMaxBody);

  const std::pair<std::string, std::string> cases[] = {
      {million, "BattleMetrics sent an oversized answer (The response is larger than 4 MiB)"},
      {crowded, "BattleMetrics sent an oversized page (more than 1000 servers)"},
  };
  for (const auto& [body, message] : cases) {
    SCOPED_TRACE(message);
    FakeDirectory directory;
    directory.script({{.body = body}});
    // Time enough to send the whole body: the bound, not the time limit, must end it.
    state(std::nullopt, directory.base(), 10000ms);
    waits_.clear();
    const auto r = list({});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), message);
    EXPECT_EQ(directory.seen().size(), 1u);
    EXPECT_TRUE(waits_.empty());
  }
}

// The pacing against a directory that refuses what goes past its limits, all on a clock of the
// test's own: a wait moves the clock on at once, and the directory reads the same clock.
class PacedDirectoryTest : public ::testing::Test {
 protected:
  using Clock = std::chrono::steady_clock;

  struct RecordingEvents final : app::EventSink {
    void emit(std::string_view event, const Json& payload) override {
      std::lock_guard lock(mu);
      seen.emplace_back(std::string(event), payload);
    }
    std::mutex mu;
    std::vector<std::pair<std::string, Json>> seen;
  };

  void SetUp() override { make_state(std::nullopt); }

  // A fresh process state (and so a fresh pacer), with the token given.
  void make_state(std::optional<std::string> token) {
    app::AppConfig config;
    config.battlemetricsToken = std::move(token);
    app::Endpoints endpoints;
    endpoints.battlemetrics = directory_.base();
    state_ = std::make_unique<app::SharedState>(std::make_unique<platform::FakePlatform>(),
                                                app::make_http_client({.total_timeout = 2000ms}), std::move(config),
                                                false, std::move(endpoints), events_, tasks_);
  }

  // The directory answers 429 past `per_second` requests in any second or `per_minute` in any
  // minute, counted on the test's clock.
  void limit(uint32_t per_second, uint32_t per_minute) {
    directory_.gate([this, per_second, per_minute] {
      std::lock_guard lock(mu_);
      const auto now = now_;
      arrivals_.push_back(now);
      auto within = [&](ms window) {
        return std::count_if(arrivals_.begin(), arrivals_.end(), [&](auto t) { return t > now - window; });
      };
      return within(1000ms) > per_second || within(60000ms) > per_minute;
    });
  }

  DirectoryClock clock() {
    return {.now =
                [this] {
                  std::lock_guard lock(mu_);
                  return now_;
                },
            .sleep =
                [this](ms wait) {
                  std::lock_guard lock(mu_);
                  now_ += wait;
                  slept_ += wait;
                }};
  }
  ms elapsed() {
    std::lock_guard lock(mu_);
    return std::chrono::duration_cast<ms>(now_ - start_);
  }
  std::vector<int64_t> waits_told() {
    std::lock_guard lock(events_.mu);
    std::vector<int64_t> out;
    for (const auto& [event, payload] : events_.seen) {
      EXPECT_EQ(event, "directory-wait");
      out.push_back(payload["waitMs"].get<int64_t>());
    }
    return out;
  }

  FakeDirectory directory_;
  RecordingEvents events_;
  test::InlineTasks tasks_;
  std::unique_ptr<app::SharedState> state_;
  std::mutex mu_;
  const Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1);
  Clock::time_point now_ = start_;
  ms slept_{0};
  std::vector<Clock::time_point> arrivals_;
};

TEST_F(PacedDirectoryTest, ALoadWithWatchedServersAndSearchesMeetsNo429) {
  limit(15, 60);
  // Thirty pages of a load, eight watched servers by id, three searches: 41 requests. At 15 a
  // second they cannot all go within two seconds; the pacing adds only its small slack.
  std::optional<std::string> next;
  for (int page = 0; page < 30; ++page) {
    const auto r = fetch_servers(*state_, {.nextKey = next}, clock());
    ASSERT_TRUE(r) << "page " << page << ": " << r.error();
    next = r->nextKey;
  }
  for (int id = 1; id <= 8; ++id) ASSERT_TRUE(fetch_server(*state_, std::to_string(id), clock()));
  for (const char* search : {"night", "ops", "everon"}) ASSERT_TRUE(fetch_servers(*state_, {.search = search}, clock()));
  EXPECT_EQ(directory_.refused(), 0);
  EXPECT_EQ(directory_.seen().size(), 41u);
  EXPECT_GE(elapsed(), 2000ms);
  EXPECT_LE(elapsed(), 2 * (1000ms + app::kDirectoryWindowSlack));
  // Waits for the next second are not worth a line on the page.
  EXPECT_TRUE(waits_told().empty());
}

TEST_F(PacedDirectoryTest, TheMinuteLimitHoldsWithAndWithoutAToken) {
  struct Case {
    std::optional<std::string> token;
    uint32_t per_second, per_minute;
    ms ends;  // when the last of 90 requests may go
  };
  const auto slack = app::kDirectoryWindowSlack;
  const Case cases[] = {
      // 60 go in the first four seconds, the 61st a minute after the first, the last a second later.
      {std::nullopt, 15, 60, 60000ms + slack + 1000ms + slack},
      {"s3cret", 45, 300, 1000ms + slack},
  };
  for (const auto& c : cases) {
    make_state(c.token);
    arrivals_.clear();
    now_ = start_;
    limit(c.per_second, c.per_minute);
    for (int i = 0; i < 90; ++i) ASSERT_TRUE(fetch_server(*state_, std::to_string(i + 1), clock())) << i;
    EXPECT_EQ(directory_.refused(), 0);
    EXPECT_EQ(elapsed(), c.ends);
  }
  // The long wait of the anonymous run was told to the page; waits for the next second were not.
  const auto told = waits_told();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_GT(told.front(), 55000);
}

TEST_F(PacedDirectoryTest, TheDirectorysOwnCountHoldsRequestsBack) {
  // Others on this address have used 58 of the minute's 60: two more may go, the third waits
  // for the minute to turn.
  directory_.script({{.headers = {{"X-Rate-Limit-Remaining", "1"}}}, {.headers = {{"X-Rate-Limit-Remaining", "0"}}}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(fetch_servers(*state_, {}, clock()));
  EXPECT_EQ(elapsed(), 60000ms + app::kDirectoryWindowSlack);
  EXPECT_EQ(waits_told(), (std::vector<int64_t>{60050}));
}

TEST_F(ServersTest, ARequestWaitingForItsTurnGivesUpWhenTheProgramCloses) {
  app::Endpoints endpoints;
  endpoints.battlemetrics = directory_.base();
  endpoints.directory_limits = app::DirectoryLimits{1, 1};
  test::StateFixture f(std::make_unique<platform::FakePlatform>(), app::make_http_client({.total_timeout = kClientLimit}),
                       {}, std::move(endpoints));
  ASSERT_TRUE(fetch_servers(*f.state, {}, real_directory_clock(*f.state)));
  // The next turn is a minute away; closing ends the wait and sends nothing.
  std::thread closer([&f] {
    std::this_thread::sleep_for(200ms);
    f.state->directory_pacer.close();
  });
  const auto started = std::chrono::steady_clock::now();
  const auto r = fetch_servers(*f.state, {}, real_directory_clock(*f.state));
  closer.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The launcher is closing.");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "not the minute's wait";
  EXPECT_EQ(directory_.seen().size(), 1u);
}

TEST_F(PacedDirectoryTest, ARateLimitAnswerIsToldAsAWait) {
  directory_.script({{.status = 429}});
  ASSERT_TRUE(fetch_servers(*state_, {}, clock()));
  EXPECT_EQ(waits_told(), (std::vector<int64_t>{3000}));
}

}  // namespace
}  // namespace tw::app
