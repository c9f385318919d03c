/*
 * Checks that a wait on FirstSettled resumes exactly once, with the list index of the first future
 * to settle or -1 when the limit passes first. Each table row runs on a fresh virtual loop, so the
 * time of the resume can be compared exactly.
 */
#include "test_support.h"
#include "verdane/core/waits.h"
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;
using namespace std::chrono_literals;

namespace {

struct Seen {
  int resumes = 0;
  // Stays -1 if the wait never resumes, as 0 is a valid time.
  rt::Millis at = -1;
};

QCoro::Task<int> firstOf(std::vector<Settling> futures, std::optional<std::chrono::milliseconds> limit, Seen* seen) {
  FirstSettled first(std::move(futures), limit);
  int r = co_await first;
  ++seen->resumes;
  seen->at = rt::Clock::now();
  co_return r;
}

TEST(FirstSettled, GivesTheFirstFutureToSettleOrTheLimit) {
  using Settle = std::function<void(rt::Completer<int>&, rt::Completer<void>&)>;
  const Settle none = [](auto&, auto&) {};
  const Settle second = [](auto&, rt::Completer<void>& b) { b.complete(); };
  // Completes b before a on purpose. Done before the wait, list order decides and gives 0; done
  // during it, settling order decides and gives 1.
  const Settle both = [](rt::Completer<int>& a, rt::Completer<void>& b) {
    b.complete();
    a.complete(1);
  };
  const Settle firstFails = [](rt::Completer<int>& a, auto&) {
    a.completeError(std::make_exception_ptr(StateError(QStringLiteral("x"))));
  };
  struct Case {
    const char* name;
    Settle before;  // before the wait starts
    Settle later;   // 10 ms into the wait
    std::optional<std::chrono::milliseconds> limit;
    int index;
    rt::Millis at;
  };
  const std::vector<Case> cases = {
      {"settled before, second in the list", second, none, 50ms, 1, 0},
      {"both settled before: the earlier in the list", both, none, 50ms, 0, 0},
      {"zero limit, nothing settled", none, none, 0ms, -1, 0},
      {"settles within the limit", none, second, 50ms, 1, 10},
      {"both settle in one turn: the first to settle", none, both, 50ms, 1, 10},
      {"a failure counts as settling", none, firstFails, 50ms, 0, 10},
      {"nothing settles within the limit", none, none, 50ms, -1, 50},
      {"no limit", none, second, std::nullopt, 1, 10},
  };
  for (const auto& c : cases) {
    rt::TestLoop loop;
    rt::Completer<int> a;
    rt::Completer<void> b;
    c.before(a, b);
    Seen seen;
    auto out = kstest::start(firstOf({a.future(), b.future()}, c.limit, &seen));
    rt::Timer later = rt::Timer::once(10, [&] { c.later(a, b); });
    // Stops exactly at the expected time, so a late resume fails the next check.
    loop.advance(c.at);
    ASSERT_TRUE(out->done) << c.name;
    EXPECT_EQ(*out->value, c.index) << c.name;
    EXPECT_EQ(seen.at, c.at) << c.name;
    // Removes the test's own timer, still pending in rows that end at 0.
    later.cancel();
    // The limit's timer goes with the wait, and nothing resumes the wait again.
    EXPECT_EQ(loop.pendingTimers(), 0) << c.name;
    if (!a.isCompleted()) a.complete(2);
    if (!b.isCompleted()) b.complete();
    loop.advance(1000);
    EXPECT_EQ(seen.resumes, 1) << c.name;
  }
}

}  // namespace
