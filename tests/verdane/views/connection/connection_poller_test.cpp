// The connection poller over a fake core and the app's own connection log: a pushed snapshot is
// used once and only while fresh, a disconnected core empties the log, an older read never
// overwrites a newer one, a replaced log starts from empty samples.
#include "tests/support/state_test.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/handler.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/views/connection/connection_poller.h"

#include <deque>
#include <gtest/gtest.h>

namespace ks::views {
namespace {

// Checks how a ConnectionPoller turns core answers and pushed snapshots into the ConnectionLog
// held by requestsProvider. A test queues answers in FakeCore, which sits behind a real
// CoreController, or applies a snapshot to its provider. It then calls start(), which spawns one
// read and runs the loop until nothing is left to do. The log, the number of list calls, the
// applied number and the samples show which source won. Gates hold an answer back so that a test
// can change the page, the log or the order of reads in between.
Json connectionJson(const QString& id, const QDateTime& start, int64_t down) {
  return Json{{"id", id.toStdString()},
              {"upload", 10},
              {"download", down},
              {"start", start.toString(Qt::ISODateWithMs).toStdString()},
              {"metadata", Json{{"network", "tcp"}, {"host", (id + ".example").toStdString()}, {"destinationPort", "443"}}},
              {"chains", Json::array({"DIRECT"})},
              {"rule", "Match"},
              {"rulePayload", ""}};
}

// Answers "connection.list" with what the test queued; a queued gate holds that answer back.
class FakeCore : public core::CoreHandlerInterface {
 public:
  // The defaults describe a core with no connections that answers at once.
  struct Answer {
    Json connections = Json::array();
    std::shared_ptr<rt::Completer<void>> gate = nullptr;
  };
  std::deque<Answer> answers;
  int listCalls = 0;
  bool fail = false;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    // Another method throws before it is counted, so listCalls holds list requests only.
    if (method != core::CoreMethod::connectionList) throw core::CoreMethodException("unsupported", core::wireName(method));
    ++listCalls;
    // The failure comes after the count but before the queue is touched, so a refused call uses up
    // no answer.
    if (fail) throw core::CoreMethodException("core_failed", "list refused");
    Answer a = answers.empty() ? Answer{} : answers.front();
    // The answer leaves the queue before the gate is awaited. A second call made while the first
    // one hangs therefore gets the next answer and can overtake it.
    if (!answers.empty()) answers.pop_front();
    if (a.gate) {
      auto waiting = a.gate->future();
      co_await waiting;
    }
    core::CoreValue v;
    v.json = Json{{"connections", a.connections}};
    co_return v;
  }
};

class Poller : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    controller = std::make_unique<core::CoreController>(core);
    container = std::make_unique<sc::Container>(
        std::vector<sc::Override>{sc::overrideWithValue(core::coreHandlerProvider, controller.get())});
    // The reads below need a connected core: with a disconnected one the poller closes the log's
    // connections without asking for the list.
    container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  }
  void TearDown() override {
    // The container goes first because its override holds a plain pointer to the controller.
    container.reset();
    StateTest::TearDown();
  }
  // Starts one read; the holder turns true once it ended.
  std::shared_ptr<bool> start(bool refresh = false) {
    // The flag is shared because a gated read outlives this call and sets it later.
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing and takes all it needs as parameters, which are copied into the
    // coroutine frame. Captures would live in the closure, which is gone once start() returns,
    // while a gated read is still suspended.
    auto body = [](ConnectionPoller* p, sc::Container* c, bool r, std::shared_ptr<bool> d, std::shared_ptr<bool> alive) -> QCoro::Task<> {
      // The callback looks at the shared flag whenever it is called, so a test can end the page
      // while the read is out.
      auto reading = p->read(*c, [alive] { return *alive; }, r);
      co_await std::move(reading);
      *d = true;
    };
    rt::spawn(body(&poller, container.get(), refresh, done, pageAlive), QStringLiteral("poll"));
    // An ungated read is over when start() returns, so *start() can be asserted directly. True
    // means that read() returned without throwing, not that it applied anything.
    settle();
    return done;
  }
  void settle() {
    loop->checkpoint();
    loop->waitForWorkers();
    loop->runUntilIdle();
  }
  ConnectionLog log() const { return container->read(requestsProvider); }

  FakeCore core;
  std::unique_ptr<core::CoreController> controller;
  std::unique_ptr<sc::Container> container;
  ConnectionPoller poller;
  std::shared_ptr<bool> pageAlive = std::make_shared<bool>(true);
  // One start time for the whole fixture, so an id repeated in a later answer is the same
  // connection with new counters.
  const QDateTime start0 = QDateTime::currentDateTimeUtc().addSecs(-30);
};

TEST_F(Poller, APushedSnapshotIsUsedOnceAndOnlyWhileFresh) {
  auto snapshot = container->notifier(connectionsSnapshotProvider);
  snapshot->apply(trackerInfosOf(Json{{"connections", Json::array({connectionJson("a", start0, 100)})}}));
  ASSERT_TRUE(*start());
  EXPECT_EQ(core.listCalls, 0);
  EXPECT_TRUE(log()[QStringLiteral("a")].has_value());
  EXPECT_EQ(poller.appliedNumber(), 1);
  // The version would reveal a second write to the log even if the contents came out equal.
  const int64_t version = log().version();

  // The same snapshot again: nothing is read, nothing applied.
  ASSERT_TRUE(*start());
  EXPECT_EQ(core.listCalls, 0);
  EXPECT_EQ(poller.appliedNumber(), 1);
  EXPECT_EQ(log().version(), version);

  // Three seconds on, the snapshot is stale: the core is asked.
  loop->advance(3000);
  // The download differs from the 100 of the snapshot, so 900 in the log can only have come from
  // the core.
  core.answers.push_back({Json::array({connectionJson("a", start0, 900)})});
  ASSERT_TRUE(*start());
  EXPECT_EQ(core.listCalls, 1);
  EXPECT_EQ(log()[QStringLiteral("a")]->download, 900);

  // A refresh skips even a fresh snapshot.
  snapshot->apply(trackerInfosOf(Json{{"connections", Json::array({connectionJson("a", start0, 1000)})}}));
  // The fresh snapshot says 1000 and the core 1200; the value in the log tells which one was used.
  core.answers.push_back({Json::array({connectionJson("a", start0, 1200)})});
  ASSERT_TRUE(*start(true));
  EXPECT_EQ(core.listCalls, 2);
  EXPECT_EQ(log()[QStringLiteral("a")]->download, 1200);
}

TEST_F(Poller, ADisconnectedCoreClosesEverythingAtOnce) {
  core.answers.push_back({Json::array({connectionJson("a", start0, 1), connectionJson("b", start0, 2)})});
  ASSERT_TRUE(*start());
  ASSERT_EQ(log().activeCount(), 2);
  container->notifier(coreStatusProvider)->setValue(CoreStatus::disconnected);
  ASSERT_TRUE(*start());
  // Still the one call of the first read: the disconnected case is settled without the core.
  EXPECT_EQ(core.listCalls, 1);
  EXPECT_EQ(log().activeCount(), 0);
  // The entry stays in the log and is marked closed, not removed.
  EXPECT_TRUE(log()[QStringLiteral("a")]->closedAt.has_value());
}

TEST_F(Poller, AnOlderReadNeverOverwritesANewerOne) {
  auto gate = std::make_shared<rt::Completer<void>>();
  // Answers are handed out in call order, so the read started first takes the gated one.
  core.answers.push_back({Json::array({connectionJson("old", start0, 1)}), gate});
  core.answers.push_back({Json::array({connectionJson("new", start0, 2)})});
  auto first = start();
  EXPECT_FALSE(*first);
  ASSERT_TRUE(*start(true));
  // The number belongs to the read, in order of starting, and is no count of applied reads: read 2
  // is the first one applied here, and the number goes straight to 2. When read 1 ends later, 1 is
  // below 2 and its result is dropped.
  EXPECT_EQ(poller.appliedNumber(), 2);
  gate->complete();
  settle();
  ASSERT_TRUE(*first);
  EXPECT_EQ(poller.appliedNumber(), 2);
  EXPECT_FALSE(log()[QStringLiteral("old")].has_value());
  EXPECT_TRUE(log()[QStringLiteral("new")].has_value());
}

TEST_F(Poller, NothingIsAppliedOnceThePageIsGoneOrTheLogStartedOver) {
  // The page goes while the core answers.
  auto gate = std::make_shared<rt::Completer<void>>();
  core.answers.push_back({Json::array({connectionJson("a", start0, 1)}), gate});
  auto first = start();
  *pageAlive = false;
  gate->complete();
  settle();
  ASSERT_TRUE(*first);
  EXPECT_FALSE(log()[QStringLiteral("a")].has_value());

  // The log is replaced while a read is out: its result is dropped.
  *pageAlive = true;
  gate = std::make_shared<rt::Completer<void>>();
  core.answers.push_back({Json::array({connectionJson("b", start0, 1)}), gate});
  auto second = start();
  // The new log must be set before the gate opens, so that the read finishes against a log other
  // than the one it began with.
  container->notifier(requestsProvider)->setValue(ConnectionLog());
  gate->complete();
  settle();
  ASSERT_TRUE(*second);
  EXPECT_FALSE(log()[QStringLiteral("b")].has_value());

  // The next read belongs to the new log and starts from empty samples.
  core.answers.push_back({Json::array({connectionJson("c", start0, 5)})});
  ASSERT_TRUE(*start());
  EXPECT_TRUE(log()[QStringLiteral("c")].has_value());
  EXPECT_EQ(poller.samples().size(), 1u);
}

TEST_F(Poller, AFailedReadIsLoggedAndLeavesThePollerAsItWas) {
  core.answers.push_back({Json::array({connectionJson("a", start0, 1)})});
  ASSERT_TRUE(*start());
  const size_t samples = poller.samples().size();
  core.fail = true;
  // The flag turns true only if read() returns normally, so this also shows that the poller
  // catches the core's exception itself.
  ASSERT_TRUE(*start());
  EXPECT_EQ(poller.appliedNumber(), 1);
  EXPECT_EQ(poller.samples().size(), samples);
  // Must be fatal, since last() may not be called on an empty list.
  ASSERT_FALSE(warnings.isEmpty());
  EXPECT_TRUE(warnings.last().contains("updateConnections error: ")) << warnings.last().toStdString();
}

}  // namespace
}  // namespace ks::views
