// The dispatcher over the real executor and task runner: refusals happen before a handler
// runs, failures stay inside one call, task commands never wait for each other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/shared_state.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/thread_task_runner.hpp"
#include "fake_platform.hpp"
#include "tw/testing/stand_ins.hpp"

namespace tw::bridge {
namespace {

using namespace std::chrono_literals;

// Two parties meet, or give up after a generous time so a serialising runner fails the test
// instead of hanging it.
class Rendezvous {
 public:
  // Arrivals are counted and never reset, so one object serves one meeting. With two parties the
  // first waits at a count of 1 and the second, raising it to 2, releases both. The 10 seconds
  // stay below the 20 that `DispatcherTest::call` allows, so a handler that gives up can still
  // report its own error.
  bool arrive_and_wait(int parties) {
    std::unique_lock lock(mu_);
    ++arrived_;
    cv_.notify_all();
    // The predicate is tested under the lock before any waiting, so the last party returns at once
    // and a notification sent earlier is not missed.
    return cv_.wait_for(lock, 10s, [&] { return arrived_ >= parties; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int arrived_ = 0;
};

// Runs commands through a real executor thread and task runner. Tests add commands to `table_`
// after the dispatcher was built over it, then use `call`, which turns the callback reply into a
// plain return value.
class DispatcherTest : public ::testing::Test {
 protected:
  DispatcherTest()
      : state_(std::make_unique<platform::FakePlatform>(), nullptr, app::AppConfig{}, false, app::Endpoints{}, sink_,
               tasks_),
        dispatcher_(table_, state_, main_thread_, tasks_) {}

  // Stops the executor and joins the tasks while the members are still alive. Otherwise the
  // dispatcher and the state would be destroyed first, under handlers that may still be using
  // them.
  ~DispatcherTest() override {
    main_thread_.stop();
    tasks_.join_all();
  }

  CommandResult call(std::string_view command, const Json& args = Json()) {
    // Shared with the callback, because a reply may come after this function has timed out and
    // returned; a promise on the stack would be gone by then. A second reply to the same call
    // would make `set_value` throw.
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    dispatcher_.invoke(command, args, [promise](CommandResult r) { promise->set_value(std::move(r)); });
    if (future.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "no reply from " << command;
      // `ADD_FAILURE` records the failure without leaving the function, and the fatal assertions
      // cannot be used where a value is returned, so an error result ends the wait here.
      return std::unexpected("no reply");
    }
    return future.get();
  }

  // The order of these members matters: `state_` is built from `sink_` and `tasks_`, and
  // `dispatcher_` from the four members before it, so each must come after what it uses.
  test::DropEvents sink_;
  ThreadTaskRunner tasks_;
  app::SharedState state_;
  CommandTable table_;
  SerialExecutor main_thread_;
  Dispatcher dispatcher_;
};

TEST_F(DispatcherTest, UnknownCommandIsRefusedByName) {
  const auto r = call("foo");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Unknown command: foo");
}

TEST_F(DispatcherTest, BadArgumentsAreRefusedBeforeTheHandlerRuns) {
  // One counter serves all three commands, so a single zero at the end shows that none of the
  // refused calls got as far as a handler.
  std::atomic<int> runs{0};
  auto count_runs = [&](app::SharedState&, const Args&) -> CommandResult {
    ++runs;
    return Json(nullptr);
  };
  table_.add("verify_mod", RunsOn::Task, {{"guid", ArgKind::String}}, count_runs);
  // The third part of this argument is a check that runs after the kind check. Its message is
  // appended to the usual prefix naming the argument and the command.
  table_.add("save_config", RunsOn::MainThread,
             {{"config", ArgKind::Object,
               [](const Json& v) -> std::expected<void, std::string> {
                 if (v.contains("lampMode") && !v["lampMode"].is_boolean()) {
                   return std::unexpected("invalid type: a string, expected a boolean for `lampMode`");
                 }
                 return {};
               }}},
             count_runs);
  table_.add("set_mod_user_state", RunsOn::Task,
             {{"guid", ArgKind::String}, {"enabled", ArgKind::NullableBoolean}}, count_runs);

  struct Case {
    const char* command;
    Json args;
    const char* error;
  };
  const Case cases[] = {
      {"verify_mod", Json(), "Invalid argument `guid` of command `verify_mod`: missing"},
      {"verify_mod", Json::object(), "Invalid argument `guid` of command `verify_mod`: missing"},
      {"verify_mod", Json{{"guid", 5}}, "Invalid argument `guid` of command `verify_mod`: expected a string, got a number"},
      {"verify_mod", Json{{"guid", nullptr}}, "Invalid argument `guid` of command `verify_mod`: expected a string, got null"},
      {"verify_mod", Json::array({"5AB"}), "Invalid arguments of command `verify_mod`: expected an object, got an array"},
      {"verify_mod", Json("5AB"), "Invalid arguments of command `verify_mod`: expected an object, got a string"},
      {"save_config", Json{{"config", Json::array()}},
       "Invalid argument `config` of command `save_config`: expected an object, got an array"},
      {"save_config", Json{{"config", {{"lampMode", "yes"}}}},
       "Invalid argument `config` of command `save_config`: invalid type: a string, expected a boolean for `lampMode`"},
      {"set_mod_user_state", Json{{"guid", "A"}, {"enabled", "on"}},
       "Invalid argument `enabled` of command `set_mod_user_state`: expected a boolean or null, got a string"},
  };
  // Null arguments count as an empty object, so the first case complains about the missing `guid`
  // and not about the shape. An array or a string is refused as a whole, before single arguments
  // are looked at.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const auto r = call(c.command, c.args);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(runs.load(), 0);

  // The same commands with good arguments do reach their handlers.
  EXPECT_TRUE(call("verify_mod", {{"guid", "5AB"}}));
  EXPECT_TRUE(call("save_config", {{"config", {{"lampMode", true}}}}));
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(DispatcherTest, HandlerSeesCheckedArgumentsWithAbsentNullablesAsNull) {
  table_.add("set_mod_user_state", RunsOn::MainThread,
             {{"guid", ArgKind::String}, {"enabled", ArgKind::NullableBoolean}, {"favorite", ArgKind::NullableBoolean}},
             [](app::SharedState&, const Args& args) -> CommandResult { return args.json(); });
  table_.add("get_app_state", RunsOn::MainThread, {},
             [](app::SharedState&, const Args& args) -> CommandResult { return args.json(); });

  // Undeclared `extra` is passed on untouched, and the absent `enabled` is filled in as null, so a
  // handler can read a declared nullable without testing for its presence.
  const auto r = call("set_mod_user_state", {{"guid", "AB"}, {"favorite", true}, {"extra", 1}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (Json{{"guid", "AB"}, {"favorite", true}, {"extra", 1}, {"enabled", nullptr}}));

  // `call` sends null when given no arguments, and the handler still sees an empty object.
  const auto none = call("get_app_state");
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, Json::object());
}

// A typed handler's record, with the ways a member can be read.
struct Launch {
  std::string name;
  // Optional, so that an absent value stays distinct from an explicit false.
  std::optional<bool> quiet;
  std::vector<int> ports;
  // Differs on purpose from the `missing_as(true)` used at registration: a true value for a
  // missing argument can then only come from there, not from this initializer.
  bool keep = false;
};

struct Started {
  std::string text;
};
Json to_json(const Started& s) { return Json{{"started", s.text}}; }

// Fails in two ways, by returning an error and by throwing, because the dispatcher has to turn
// both into the same kind of refusal.
std::expected<std::vector<int>, std::string> read_ports(const Json& v) {
  std::vector<int> out;
  for (const auto& p : v) {
    // Has to come before `get<int>`, which throws its own type error on a string.
    if (!p.is_number_integer()) return std::unexpected("ports must be whole numbers");
    if (p.get<int>() == 0) throw std::runtime_error("port zero");
    out.push_back(p.get<int>());
  }
  return out;
}

TEST_F(DispatcherTest, TypedHandlerGetsItsRecordReadInDeclarationOrder) {
  std::atomic<int> runs{0};
  table_.add("start", RunsOn::Task,
             {arg("name", ArgKind::String, &Launch::name), arg("quiet", ArgKind::NullableBoolean, &Launch::quiet),
              arg("ports", ArgKind::Array, &Launch::ports, read_ports),
              arg("keep", ArgKind::Boolean, &Launch::keep).missing_as(true)},
             [&](app::SharedState&, Launch l) -> std::expected<Started, std::string> {
               // Counted before the handler's own refusal, so a call that reaches the handler and
               // fails there still adds one.
               ++runs;
               if (l.name == "fail") return std::unexpected("refused by the handler");
               std::string text = l.name + (l.quiet ? (*l.quiet ? " quiet" : " loud") : " default");
               for (int p : l.ports) text += " " + std::to_string(p);
               return Started{text + (l.keep ? " keep" : "")};
             });

  // Traced: `quiet` is absent and gives " default", the ports add " 1 2", and the missing `keep`
  // is read as true and adds " keep".
  const auto r = call("start", {{"name", "a"}, {"ports", {1, 2}}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, (Json{{"started", "a default 1 2 keep"}})) << "absent nullable keeps the default; missing_as is read";
  // Here `quiet` is false and present, giving " loud"; the empty list and the false `keep` add
  // nothing.
  const auto given = call("start", {{"name", "b"}, {"quiet", false}, {"ports", Json::array()}, {"keep", false}});
  ASSERT_TRUE(given) << given.error();
  EXPECT_EQ(*given, (Json{{"started", "b loud"}}));
  EXPECT_EQ(call("start", {{"name", "fail"}, {"ports", Json::array()}}).error(), "refused by the handler");
  // Two successes plus the call refused inside the handler. The count must still be 3 after the
  // table of refusals below, which are all settled before the handler.
  EXPECT_EQ(runs.load(), 3);

  const std::pair<Json, const char*> refused[] = {
      {Json(), "Invalid argument `name` of command `start`: missing"},
      {Json{{"name", "a"}, {"ports", {1, "x"}}}, "Invalid argument `ports` of command `start`: ports must be whole numbers"},
      {Json{{"name", "a"}, {"ports", {0}}}, "Invalid argument `ports` of command `start`: port zero"},
      // The first argument that does not fit is named, whether its kind or its reader refuses.
      {Json{{"name", "a"}, {"quiet", "x"}, {"ports", {"x"}}},
       "Invalid argument `quiet` of command `start`: expected a boolean or null, got a string"},
      {Json{{"name", "a"}, {"ports", {"x"}}, {"keep", 1}},
       "Invalid argument `ports` of command `start`: ports must be whole numbers"},
      {Json::array(), "Invalid arguments of command `start`: expected an object, got an array"},
  };
  for (const auto& [args, error] : refused) {
    SCOPED_TRACE(args.dump());
    const auto no = call("start", args);
    ASSERT_FALSE(no);
    EXPECT_EQ(no.error(), error);
  }
  EXPECT_EQ(runs.load(), 3);
}

// Results are turned into JSON at the edge: a list of records as an array, nothing as null.
TEST_F(DispatcherTest, TypedResultsBecomeJsonOnce) {
  // Registered without an argument list. Extra keys are then ignored, but arguments that are not
  // an object are still refused, as the last check on `list` shows.
  table_.add("list", RunsOn::MainThread, [](app::SharedState&) { return std::vector<Started>{{"x"}, {"y"}}; });
  table_.add("nothing", RunsOn::MainThread,
             [](app::SharedState&) -> std::expected<void, std::string> { return {}; });
  const auto list = call("list", {{"ignored", 1}});
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(*list, (Json::array({{{"started", "x"}}, {{"started", "y"}}})));
  const auto nothing = call("nothing");
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_TRUE(nothing->is_null());
  EXPECT_EQ(call("list", Json("x")).error(), "Invalid arguments of command `list`: expected an object, got a string");

  // An optional answers its value (a record by its to_json) or null.
  bool have = true;
  // `have` is captured by reference, so one registration covers both answers. Changing it from the
  // test thread is fine because `call` has already received the previous reply.
  table_.add("maybe", RunsOn::MainThread,
             [&have](app::SharedState&) { return have ? std::optional<Started>(Started{"z"}) : std::nullopt; });
  EXPECT_EQ(*call("maybe"), (Json{{"started", "z"}}));
  have = false;
  EXPECT_TRUE(call("maybe")->is_null());
}

TEST_F(DispatcherTest, ThrowingHandlerBecomesAnErrorAndTheNextCallWorks) {
  // Both routes are tried, since a handler's exception is raised on a different thread in each.
  for (RunsOn where : {RunsOn::MainThread, RunsOn::Task}) {
    CommandTable fresh;
    // Empties the table so the same names can be added again for the second route. The dispatcher
    // works on `table_` itself and sees the new entries.
    table_ = fresh;
    table_.add("boom", where, {}, [](app::SharedState&, const Args&) -> CommandResult {
      throw std::runtime_error("disk on fire");
    });
    // An int is not a `std::exception` and has no message, so the reply falls back to "unknown
    // exception". Catching only standard exceptions would let this one escape the thread.
    table_.add("odd", where, {}, [](app::SharedState&, const Args&) -> CommandResult { throw 42; });
    table_.add("fine", where, {}, [](app::SharedState&, const Args&) -> CommandResult { return Json("ok"); });

    const auto boom = call("boom");
    ASSERT_FALSE(boom);
    EXPECT_EQ(boom.error(), "Command `boom` failed (disk on fire)");
    const auto odd = call("odd");
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.error(), "Command `odd` failed (unknown exception)");
    // Comes after two throws on purpose: the route must still be able to serve calls.
    const auto fine = call("fine");
    ASSERT_TRUE(fine) << fine.error();
    EXPECT_EQ(*fine, Json("ok"));
  }
}

TEST_F(DispatcherTest, TwoTaskCommandsRunAtTheSameTime) {
  Rendezvous meet;
  table_.add("fetch_servers", RunsOn::Task, {{"opts", ArgKind::Object}},
             [&](app::SharedState&, const Args&) -> CommandResult {
               // Each handler returns only once the other has started. If task commands ran one
               // after another, the first would give up after 10 seconds and answer with this
               // error.
               if (!meet.arrive_and_wait(2)) return std::unexpected("the other call never started");
               return Json(true);
             });
  // `call` blocks until its reply arrives, so two overlapping calls need a thread each.
  auto first = std::async(std::launch::async, [&] { return call("fetch_servers", {{"opts", Json::object()}}); });
  auto second = std::async(std::launch::async, [&] { return call("fetch_servers", {{"opts", Json::object()}}); });
  const auto a = first.get();
  const auto b = second.get();
  EXPECT_TRUE(a) << a.error();
  EXPECT_TRUE(b) << b.error();
}

TEST_F(DispatcherTest, MainThreadCommandsShareOneThreadThatIsNotTheCaller) {
  // A thread id has no Json form, so it travels as the text that streaming it produces; the
  // caller's id is formatted the same way for the comparison.
  table_.add("where", RunsOn::MainThread, {}, [](app::SharedState&, const Args&) -> CommandResult {
    std::ostringstream id;
    id << std::this_thread::get_id();
    return Json(id.str());
  });
  const auto a = call("where");
  const auto b = call("where");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(*a, *b);
  std::ostringstream caller;
  caller << std::this_thread::get_id();
  EXPECT_NE(a->get<std::string>(), caller.str());
}

// --- ThreadTaskRunner ------------------------------------------------------------------

TEST(ThreadTaskRunnerTest, BlockingWorkIsBoundedAndReachesTheBound) {
  ThreadTaskRunner runner(2);
  std::atomic<int> in_flight{0}, peak{0};
  std::mutex mu;
  std::condition_variable cv;
  // One deadline is shared by all the work, so a runner that never fills its pool costs 10 seconds
  // in total and not 10 for each item.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto work = [&] {
    // Keeps the count that this item's own increment produced; reading `in_flight` again later
    // could miss a peak.
    const int now = ++in_flight;
    {
      std::unique_lock lock(mu);
      // Compared and stored under the lock, so a lower count cannot overwrite a higher one written
      // in between.
      if (now > peak) peak = now;
      cv.notify_all();
      // Hold the slot until the pool is full, so the peak shows the real bound.
      cv.wait_until(lock, deadline, [&] { return peak.load() >= 2; });
    }
    --in_flight;
  };
  // Six items compete for two slots. The first two release each other by bringing the peak to 2;
  // it never drops again, so the other four pass without waiting. A third item let in too early
  // would show up as a peak of 3.
  for (int i = 0; i < 6; ++i) runner.spawn([&] { runner.run_blocking(work); });
  // The tasks hold references to the locals above, so they must end before `peak` is judged and
  // the function returns.
  runner.join_all();
  EXPECT_EQ(peak.load(), 2);
}

TEST(ThreadTaskRunnerTest, BlockingWorkRethrowsAndNestsWithoutDeadlock) {
  // With a single slot, the nested call below would wait forever for the slot its own caller holds
  // unless the runner handles nesting.
  ThreadTaskRunner runner(1);
  EXPECT_THROW(runner.run_blocking([] { throw std::runtime_error("x"); }), std::runtime_error);
  int depth = 0;
  runner.run_blocking([&] { runner.run_blocking([&] { depth = 2; }); });
  EXPECT_EQ(depth, 2);
}

// The pieces of one call run side by side up to the bound, every piece runs once, and a failure
// reaches the caller only after all pieces have ended (they use the caller's stack).
TEST(ThreadTaskRunnerTest, PiecesRunSideBySideUpToTheBound) {
  // Seven pieces over three slots, so the bound is reached and some pieces have to wait for a free
  // slot.
  ThreadTaskRunner runner(3);
  std::atomic<int> in_flight{0}, peak{0};
  // Atomics cannot be copied or moved, so the vector is created at its final size. Counting per
  // index catches a skipped piece hidden by another that ran twice.
  std::vector<std::atomic<int>> runs(7);
  std::mutex mu;
  std::condition_variable cv;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  runner.run_blocking_each(runs.size(), [&](size_t i) {
    const int now = ++in_flight;
    {
      std::unique_lock lock(mu);
      if (now > peak) peak = now;
      cv.notify_all();
      cv.wait_until(lock, deadline, [&] { return peak.load() >= 3; });
    }
    ++runs[i];
    --in_flight;
  });
  EXPECT_EQ(peak.load(), 3);
  for (const auto& r : runs) EXPECT_EQ(r.load(), 1);

  std::atomic<int> ended{0};
  // Piece 0 counts itself before throwing, so 5 means that all the others ran to their end too,
  // including those still waiting for a slot when it failed. Returning earlier would leave pieces
  // writing to `ended` after it is gone.
  EXPECT_THROW(runner.run_blocking_each(5,
                                        [&](size_t i) {
                                          std::this_thread::sleep_for(10ms);
                                          ++ended;
                                          if (i == 0) throw std::runtime_error("piece failed");
                                        }),
               std::runtime_error);
  EXPECT_EQ(ended.load(), 5);

  // Inside a pool thread the pieces run inline instead of waiting for slots the caller holds.
  ThreadTaskRunner single(1);
  // A plain int is enough, as the pieces run one after another on the thread that called for them.
  int inline_runs = 0;
  single.run_blocking([&] { single.run_blocking_each(4, [&](size_t) { ++inline_runs; }); });
  EXPECT_EQ(inline_runs, 4);
}

TEST(ThreadTaskRunnerTest, JoinAllWaitsForTasksAndTheTasksTheySpawn) {
  ThreadTaskRunner runner;
  std::atomic<int> finished{0};
  // The outer task sleeps first, so `join_all` is normally already waiting when the inner task is
  // spawned. A join that only covered tasks known when it began could return with a count of 1.
  runner.spawn([&] {
    std::this_thread::sleep_for(50ms);
    runner.spawn([&] {
      std::this_thread::sleep_for(50ms);
      ++finished;
    });
    ++finished;
  });
  runner.join_all();
  EXPECT_EQ(finished.load(), 2);
}

}  // namespace
}  // namespace tw::bridge
