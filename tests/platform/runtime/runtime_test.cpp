/*
 * Checks the order in which the runtime runs posted events, microtasks, timers and coroutines,
 * using the virtual clock of the StateTest fixture. Nothing moves until a test drives the loop:
 * checkpoint and drainMicrotasks run what is queued as microtasks, runUntilIdle also runs events,
 * and advance moves the time on. The small coroutines between the tests write what they reach into
 * a log, and the tests compare that log with the exact expected order. They hold references to the
 * log and to the chain, so both must outlive the tasks.
 */
#include "platform/runtime/runtime.h"
#include "tests/support/state_test.h"
#include <QStringList>

namespace {

using kstest::StateTest;

TEST_F(StateTest, MicrotasksRunAfterTheTurnAndBeforeTheNextEvent) {
  QStringList log;
  rt::post([&] {
    log << "turn 1";
    rt::microtask([&] {
      log << "micro of turn 1";
      // Goes to the end of the queue being drained, so it runs after the two microtasks below yet
      // still before turn 2.
      rt::microtask([&] { log << "queued while draining"; });
    });
    // A throwing microtask must not stop the drain: the next one still runs, and the failure is
    // reported as "microtask: boom".
    rt::microtask([&] { throw std::runtime_error("boom"); });
    rt::microtask([&] { log << "after the throwing one"; });
    log << "end of turn 1";
  });
  rt::post([&] { log << "turn 2"; });
  // A delay of zero still takes its place behind the events already posted, so "timer" comes last.
  auto timer = rt::Timer::once(0, [&] { log << "timer"; });
  rt::microtask([&] { log << "micro of the test body"; });
  EXPECT_TRUE(log.isEmpty());  // never inside the call that queued it
  // Runs what is due without moving the clock. The test body counts as a turn too, so its
  // microtask precedes turn 1 although it was queued last.
  loop->advance(0);
  EXPECT_EQ(log, QStringList({"micro of the test body", "turn 1", "end of turn 1", "micro of turn 1",
                              "after the throwing one", "queued while draining", "turn 2", "timer"}));
  EXPECT_EQ(takeUncaught(), QStringList({"microtask: boom"}));
}

QCoro::Task<> yielder(QStringList& log) {
  log << "before";
  co_await rt::nextTurn();
  log << "after next turn";
  co_await rt::checkpoint();
  log << "after checkpoint";
  co_await rt::sleep(30);
  log << "after sleep";
}

TEST_F(StateTest, ZeroDelayYieldsAndFrames) {
  QStringList log;
  rt::post([&] { log << "queued event"; });
  // The coroutine runs at once up to its first suspension, so "before" is logged ahead of the
  // checkpoint microtask queued after it.
  auto t = yielder(log);
  rt::microtask([&] { log << "checkpoint"; });
  // With no frames to wait for, the callback still runs, but after a delay: it is absent once the
  // loop is idle and present after 30 ms.
  rt::runAfterFrame([&] { log << "after frame (no frames yet)"; });
  loop->runUntilIdle();
  EXPECT_EQ(log, QStringList({"before", "checkpoint", "queued event", "after next turn", "after checkpoint"}));
  loop->advance(30);
  EXPECT_EQ(log.mid(5), QStringList({"after frame (no frames yet)", "after sleep"}));

  // With frames on, the callback waits for the frame the hooks produce.
  std::vector<std::function<void()>> frameCallbacks;
  int frames = 0;
  // The first hook says that frames are on, the second takes the callbacks to run after a frame,
  // and the third counts the frames asked for.
  rt::setFrameHooks({[] { return true; }, [&](std::function<void()> fn) { frameCallbacks.push_back(std::move(fn)); },
                     [&] { ++frames; }});
  bool ran = false;
  rt::runAfterFrame([&] { ran = true; });
  loop->advance(10);
  EXPECT_FALSE(ran);
  EXPECT_EQ(frames, 1);
  // Plays the part of the finished frame; the 10 ms that passed before were not enough to run the
  // callback.
  for (auto& fn : frameCallbacks) fn();
  EXPECT_TRUE(ran);
  // The hooks refer to locals of this test, so they are removed before those locals go away.
  rt::setFrameHooks({});
}

TEST_F(StateTest, VirtualTimers) {
  QStringList log;
  // Reads the clock inside the callback: it shows 300 although the loop is advanced by 1000 in one
  // call, so time stops at each due timer.
  auto late = rt::Timer::once(300, [&] { log << QStringLiteral("late %1").arg(rt::Clock::now()); });
  // Two timers due at the same moment run in the order they were created.
  auto tieA = rt::Timer::once(100, [&] { log << "tie A"; });
  auto tieB = rt::Timer::once(100, [&] { log << "tie B"; });
  auto cancelled = rt::Timer::once(50, [&] { log << "cancelled"; });
  cancelled.cancel();
  {
    // Leaving the scope destroys the timer, which cancels it just as cancel() does.
    auto dropped = rt::Timer::once(60, [&] { log << "dropped"; });
  }
  int ticks = 0;
  QList<rt::Millis> tickTimes;
  // Declared before it is started, so that the callback can refer to the timer and cancel it from
  // within its third tick, at 360.
  rt::Timer periodic;
  periodic = rt::Timer::periodic(120, [&] {
    tickTimes << rt::Clock::now();
    if (++ticks == 3) periodic.cancel();
  });
  loop->advance(1000);
  EXPECT_EQ(log, QStringList({"tie A", "tie B", "late 300"}));
  EXPECT_EQ(tickTimes, QList<rt::Millis>({120, 240, 360}));
  EXPECT_EQ(loop->pendingTimers(), 0);
}

QCoro::Task<> awaitInto(rt::Future<int> f, QStringList& log, QString name) {
  try {
    int v = co_await f;
    log << name + QStringLiteral(" got %1").arg(v);
  } catch (const std::exception& e) {
    log << name + QStringLiteral(" failed ") + QString::fromUtf8(e.what());
  }
}

TEST_F(StateTest, CompleterResumesEveryAwaiterAsMicrotasks) {
  struct Case {
    bool fail;
    QStringList expected;
  };
  const Case cases[] = {
      {false, {"a got 5", "b got 5"}},
      {true, {"a failed gone", "b failed gone"}},
  };
  for (const auto& tc : cases) {
    QStringList log;
    rt::Completer<int> c;
    // Both tasks are already waiting when the result arrives, and each asks the completer for its
    // own future.
    auto a = awaitInto(c.future(), log, "a");
    auto b = awaitInto(c.future(), log, "b");
    if (tc.fail) c.completeError(std::make_exception_ptr(std::runtime_error("gone")));
    else c.complete(5);
    // Completing does not resume the awaiters on the spot; they wait for the checkpoint.
    EXPECT_TRUE(log.isEmpty());
    loop->checkpoint();
    EXPECT_EQ(log, tc.expected);
  }
}

QCoro::Task<int> step(QStringList& log, QString name, rt::Millis delay, bool fail) {
  log << name + " start";
  co_await rt::sleep(delay);
  log << name + " end";
  // Throws after the sleep and the "end" entry, so a failing step still takes its full time in the
  // chain.
  if (fail) throw ks::AppException("step", name + " failed");
  co_return int(delay);
}

QCoro::Task<> runStep(rt::SerialChain& chain, QStringList& log, QString name, rt::Millis delay, bool fail) {
  try {
    // Temporaries with destructors stay out of co_await expressions (g++ 12 destroys them twice).
    std::function<QCoro::Task<int>()> fn = [&log, name, delay, fail] { return step(log, name, delay, fail); };
    auto task = chain.run<int>(std::move(fn));
    int v = co_await std::move(task);
    log << name + QStringLiteral(" -> %1").arg(v);
  } catch (const ks::AppException& e) {
    log << name + " -> error " + e.message();
  }
}

QCoro::Task<> idle(rt::SerialChain& chain, bool& done) {
  co_await chain.waitForIdle();
  done = true;
}

TEST_F(StateTest, SerialChainRunsStepsInOrderAndGoesOnAfterAFailure) {
  rt::SerialChain chain(QStringLiteral("Profiles"));
  QStringList log;
  auto a = runStep(chain, log, "A", 300, true);
  auto b = runStep(chain, log, "B", 10, false);
  bool done = false;
  auto w = idle(chain, done);
  // The running step counts as pending too: A has started and B waits.
  EXPECT_EQ(chain.pending(), 2);
  loop->advance(100);
  auto c = runStep(chain, log, "C", 10, false);  // added while the chain is busy
  loop->advance(1000);
  // A ends at 300, B at 310 and C at 320. A's caller hears of the failure before B starts, and C
  // keeps its place behind B although it was added while A was running.
  EXPECT_EQ(log, QStringList({"A start", "A end", "A -> error A failed", "B start", "B end", "B -> 10", "C start",
                              "C end", "C -> 10"}));
  EXPECT_TRUE(done);
  EXPECT_EQ(chain.pending(), 0);
  // The chain logs the failure under its own name even though the caller has caught it.
  EXPECT_EQ(warnings, QStringList({"[APP] Profiles step failed: A failed"}));
}

TEST_F(StateTest, ALaterStartingChainStartsEvenAnIdleStepAfterTheCallersCode) {
  struct Case {
    rt::SerialChain::Start start;
    QStringList seenBeforeCheckpoint;
  };
  for (const Case& c : {Case{rt::SerialChain::Start::atOnce, {"A start"}}, Case{rt::SerialChain::Start::later, {}}}) {
    rt::SerialChain chain(QStringLiteral("setup"), c.start);
    QStringList log;
    auto a = runStep(chain, log, "A", 10, false);
    EXPECT_EQ(log, c.seenBeforeCheckpoint);
    // Runs microtasks without moving the clock, which is enough to start the step in both modes
    // but not to finish its sleep.
    rt::drainMicrotasks();
    EXPECT_EQ(log, QStringList{"A start"});
    loop->advance(10);
    EXPECT_EQ(log, (QStringList{"A start", "A end", "A -> 10"}));
    EXPECT_EQ(chain.pending(), 0);
  }
}

int flights = 0;
QCoro::Task<int> flight(rt::Millis delay, bool fail) {
  // The number is taken before the sleep, since another flight may raise the counter meanwhile; it
  // tells callers which run they got.
  int n = ++flights;
  co_await rt::sleep(delay);
  if (fail) throw ks::AppException("f", "flight failed");
  co_return n;
}

QCoro::Task<> collect(rt::Future<int> f, QList<int>& out) {
  try {
    out << co_await f;
  } catch (...) {
    // Runs are numbered from 1, so -1 can stand for a failure.
    out << -1;
  }
}

TEST_F(StateTest, SingleFlightSharesOneRunAtATime) {
  struct Case {
    const char* what;
    rt::FlightMode mode;
    bool fail;
    QList<int> expected;  // two concurrent callers, then one later caller
  };
  // The first two callers join flight 1, which ends at 50; the third comes at 100. Under shared it
  // starts flight 2, under once it gets the kept result 1.
  const Case cases[] = {
      {"shared", rt::FlightMode::shared, false, {1, 1, 2}},
      {"shared, failing", rt::FlightMode::shared, true, {-1, -1, -1}},
      {"once", rt::FlightMode::once, false, {1, 1, 1}},
  };
  for (const auto& tc : cases) {
    flights = 0;
    rt::SingleFlight<int> sf(tc.mode);
    QList<int> out;
    auto factory = [&] { return flight(50, tc.fail); };
    auto a = collect(sf.run(factory), out);
    auto b = collect(sf.run(factory), out);
    loop->advance(100);
    auto c = collect(sf.run(factory), out);
    loop->advance(100);
    EXPECT_EQ(out, tc.expected) << tc.what;
    // In the failing case the results are -1 throughout, so this count is what shows that the
    // third caller caused a new run.
    EXPECT_EQ(flights, tc.mode == rt::FlightMode::once ? 1 : 2) << tc.what;
  }
  flights = 0;
  // Flights are shared per key: the second "x" joins the first, while "y" gets a run of its own.
  rt::SingleFlightMap<QString, int> map;
  QList<int> out;
  auto factory = [] { return flight(50, false); };
  auto a = collect(map.run("x", factory), out);
  auto b = collect(map.run("y", factory), out);
  auto c = collect(map.run("x", factory), out);
  loop->advance(100);
  EXPECT_EQ(flights, 2);
  EXPECT_EQ(out, QList<int>({1, 1, 2}));  // x settles first, for both of its callers
}

TEST_F(StateTest, GenerationTokensAndSpawn) {
  rt::Generation gen;
  auto t1 = gen.next();
  auto t2 = gen.next();
  // Taking a new token makes the earlier one stale; advance() does the same without handing out a
  // token.
  EXPECT_FALSE(gen.isCurrent(t1));
  EXPECT_TRUE(gen.isCurrent(t2));
  gen.advance();
  EXPECT_FALSE(gen.isCurrent(t2));

  // Nobody awaits the spawned task, so its failure surfaces as an uncaught error under the given
  // label.
  rt::spawn(step(warnings, "S", 10, true), QStringLiteral("background sync"));
  loop->advance(10);
  EXPECT_EQ(takeUncaught(), QStringList({"background sync: S failed"}));
}

TEST_F(StateTest, StreamsDeliverInOrderAsMicrotasks) {
  QStringList log;
  rt::StreamController<int> single;
  single.add(1);  // buffered until listened to
  auto sub = single.stream().listen([&](int v) { log << QStringLiteral("data %1").arg(v); },
                                    [&](std::exception_ptr e) { log << "error " + rt::errorText(e); },
                                    [&] { log << "done"; });
  single.add(2);
  single.addError(std::make_exception_ptr(std::runtime_error("bad")));
  single.close();
  EXPECT_TRUE(log.isEmpty());
  loop->checkpoint();
  EXPECT_EQ(log, QStringList({"data 1", "data 2", "error bad", "done"}));
  // A stream that is not broadcast takes one listener; a second listen throws, here even after the
  // close.
  EXPECT_THROW(single.stream().listen([](int) {}), ks::StateError);

  log.clear();
  rt::StreamController<int> broadcast(true);
  broadcast.add(1);  // nobody listens: lost
  auto s1 = broadcast.stream().listen([&](int v) { log << QStringLiteral("s1 %1").arg(v); });
  auto s2 = broadcast.stream().listen([&](int v) { log << QStringLiteral("s2 %1").arg(v); });
  broadcast.add(2);
  // The value 2 was added while s2 was listening but had not been delivered, so cancelling drops
  // it as well.
  s2.cancel();  // cancelled before delivery: hears nothing more
  broadcast.add(3);
  loop->checkpoint();
  EXPECT_EQ(log, QStringList({"s1 2", "s1 3"}));
}


// Runs on a worker thread, so it works on its own copy of the list and touches nothing shared.
int sumOf(QList<int> values) {
  int total = 0;
  for (int v : values) total += v;
  if (total < 0) throw ks::FormatError("negative total");
  return total;
}

QCoro::Task<> sumInWorker(QList<int> input, QString& out) {
  try {
    auto task = rt::inWorker(&sumOf, std::move(input));
    // An exception thrown in the worker comes out of this co_await, so the catch below sees a
    // FormatError as if sumOf had been called here.
    out = QString::number(co_await std::move(task));
  } catch (const ks::FormatError& e) {
    out = e.message();
  }
}

TEST_F(StateTest, WorkersRunApartAndResumeOnTheUiThread) {
  struct Case {
    QList<int> input;
    const char* expected;
  };
  const Case cases[] = {{{1, 2, 3}, "6"}, {{-5}, "negative total"}};
  for (const auto& tc : cases) {
    QString out;
    auto t = sumInWorker(tc.input, out);
    // Waits for the worker's computation without running the turn that resumes the coroutine,
    // which makes the empty result below a firm expectation and not a race.
    loop->waitForWorkers();
    EXPECT_TRUE(out.isEmpty());  // resumes only in a later turn of the UI thread
    loop->runUntilIdle();
    EXPECT_EQ(out, QString::fromUtf8(tc.expected));
  }
}

}  // namespace
