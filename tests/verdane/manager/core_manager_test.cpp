// The core event manager: new connections are batched by count and time, traffic never comes
// before its connection, banners are throttled and skip transient complaints, a crash counts only
// while connected, runtime pushes are dropped while stopped and the log stream follows the setting.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "verdane/core/controller.h"
#include "verdane/core/core_method.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/events.h"
#include "verdane/manager/core_manager.h"
#include "verdane/models/app/settings/settings_providers.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/state_global.h"
#include <gtest/gtest.h>

using namespace ks;
using tk::test::Tester;

namespace {

// Answers every method with nothing and records the names.
class RecordingCore : public core::CoreHandlerInterface {
 public:
  // Wire names in call order, so a test can compare the whole list and also catch calls it did not
  // expect.
  QStringList calls;
  QCoro::Task<core::CoreValue> invokeMethod(core::CoreMethod method, Json, std::optional<std::chrono::milliseconds>,
                                            core::CoreResultModel) override {
    calls << core::wireName(method);
    co_return core::CoreValue{};
  }
};

// Keeps only the banner texts; levels and alerts are dropped, so tests judge by how many banners
// came and what they say.
struct RecordingDialogs : AppDialogs {
  QStringList banners;
  void showBanner(const QString& message, BannerLevel) override { banners << message; }
  void showAlert(const QString&, const QString&) override {}
};

// The start time is fixed at the epoch, so two connections differ only in their id.
Json connection(const QString& id) {
  TrackerInfo info;
  info.id = id;
  info.start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
  return info.toJson();
}

Json errorLog(const QString& text) { return Json{{"LogLevel", "error"}, {"Payload", text.toStdString()}}; }

// Mounts a real CoreManager over a container with a recording core and recording dialogs. Tests
// push events in through the event manager, let the loop run, then read the outcome from the
// providers, the banners or the core's calls.
class CoreManagerTest : public ::testing::Test {
 protected:
  // The container and its overrides must exist before the view is pumped, because the mounted tree
  // works on the raw pointer taken from root. The foreground callback reads the member when
  // called, so a test can change it after mounting.
  void SetUp() override {
    root = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(core::coreHandlerProvider, &controller), sc::overrideWithValue(appDialogsProvider,
                                                                                            static_cast<AppDialogs*>(&dialogs))});
    tester.pumpView(tk::mk<tk::ProviderScope>(
        tk::mk<CoreManager>(events, tk::SizedBox::expand(), [this] { return foreground; }), root.get()));
    settle();
  }
  // Takes the manager out of the tree while the container, events and dialogs it was given are
  // still alive.
  void TearDown() override { tester.pumpView(tk::SizedBox::shrink()); }
  void settle() { tester.loop().runUntilIdle(); }
  void advance(int ms) {
    tester.loop().advance(ms);
    settle();
  }
  void send(core::CoreEventType type, Json data) {
    events.sendEvent(core::CoreEvent{type, std::move(data)});
    settle();
  }
  // Sends ids from up to from + count - 1 with no settling in between, so the whole group arrives
  // at one clock time and a 300 ms wait can be measured exactly.
  void requests(int from, int count) {
    for (int i = from; i < from + count; ++i) events.sendEvent(core::CoreEvent{core::CoreEventType::request, connection(QString::number(i))});
    settle();
  }
  int64_t requestCount() { return root->read(requestCountProvider); }
  void setStatus(CoreStatus s) {
    root->notifier(coreStatusProvider)->setValue(s);
    settle();
  }

  // Declaration order matters: controller is built from core, and tester comes last so that it is
  // destroyed first, before the container its tree points to.
  RecordingCore core;
  core::CoreController controller{core};
  RecordingDialogs dialogs;
  core::CoreEventManager events;
  bool foreground = true;
  std::unique_ptr<sc::Container> root;
  Tester tester{{100, 100}};
};

}  // namespace

TEST_F(CoreManagerTest, NewConnectionsFlushAtAHundredOrAfterThreeHundredMilliseconds) {
  // One short of a hundred, so only the timer can flush this batch: nothing at 299 ms, all 99 at
  // 300 ms.
  requests(0, 99);
  advance(299);
  EXPECT_EQ(requestCount(), 0);
  advance(1);  // 300 ms after the first of them
  EXPECT_EQ(requestCount(), 99);
  EXPECT_EQ(root->read(requestsProvider).liveCount(), 99);

  // The clock does not move here, so the step from 99 to 199 can only come from the count.
  requests(100, 100);  // the hundredth flushes at once
  EXPECT_EQ(requestCount(), 199);
  // The wait must start with this connection. A timer left over from the batch flushed by count
  // would be free to fire early and break the check at 299 ms.
  requests(200, 1);  // a new batch with a new wait
  advance(299);
  EXPECT_EQ(requestCount(), 199);
  advance(1);
  EXPECT_EQ(requestCount(), 200);
}

// The clock stands still between the two events, so the connection is still waiting in its batch.
// Traffic has to flush it first, or there would be no record with id 0 to update.
TEST_F(CoreManagerTest, TrafficOfAPendingConnectionArrivesAfterTheConnection) {
  requests(0, 1);
  send(core::CoreEventType::requestTraffic,
       Json::array({Json{{"id", "0"}, {"upload", 5}, {"download", 7.9}, {"closed", true}}}));
  EXPECT_EQ(requestCount(), 1);
  const auto record = root->read(requestsProvider).lastOf(QStringLiteral("0"));
  ASSERT_TRUE(record.has_value());
  // The fraction is cut off, not rounded: 7.9 becomes 7.
  EXPECT_EQ(record->download, 7);
  EXPECT_EQ(record->upload, 5);
  EXPECT_TRUE(record->closedAt.has_value());
  advance(300);  // nothing left to flush twice
  EXPECT_EQ(requestCount(), 1);
}

// The good item comes first in every array. If items were applied one by one, its 5 and 7 would
// reach the record before the bad item was met; zeros show that the whole array is checked first.
TEST_F(CoreManagerTest, AMalformedTrafficItemFailsTheWholeEvent) {
  const Json good = Json{{"id", "0"}, {"upload", 5}, {"download", 7}, {"closed", true}};
  const struct {
    const char* name;
    Json bad;
  } cases[] = {
      {"not an object", Json(3)},
      {"id not a text", Json{{"id", 1}, {"upload", 1}, {"download", 1}}},
      {"upload a text", Json{{"id", "1"}, {"upload", "1"}, {"download", 1}}},
      {"download missing", Json{{"id", "1"}, {"upload", 1}}},
      {"closed not a truth value", Json{{"id", "1"}, {"upload", 1}, {"download", 1}, {"closed", "yes"}}},
  };
  requests(0, 1);
  // The pending connection is flushed before the items are read, also when one of them is bad.
  send(core::CoreEventType::requestTraffic, Json::array({good, cases[0].bad}));
  ASSERT_EQ(requestCount(), 1);
  // The record is shared by all cases and is never reset, which works because a refused event
  // leaves it at zero and open.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    send(core::CoreEventType::requestTraffic, Json::array({good, c.bad}));
    const auto record = root->read(requestsProvider).lastOf(QStringLiteral("0"));
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->upload, 0);
    EXPECT_EQ(record->download, 0);
    EXPECT_FALSE(record->closedAt.has_value());
  }
  // Without the bad item the same event applies.
  send(core::CoreEventType::requestTraffic, Json::array({good, Json{{"id", "1"}, {"upload", 1}, {"download", 1}}}));
  // The second item leaves out closed and names a connection that was never sent. Neither stops
  // the first item from applying, so closed may be missing but not of the wrong type.
  const auto record = root->read(requestsProvider).lastOf(QStringLiteral("0"));
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->upload, 5);
  EXPECT_TRUE(record->closedAt.has_value());
}

TEST_F(CoreManagerTest, ErrorLogsRaiseThrottledBannersExceptTransientOnes) {
  const QString transient[] = {
      QStringLiteral("Configuration file /x/config.yaml IS EMPTY"),
      QStringLiteral("stat /home/u/.config/mihomo/config.yaml: no such file or directory"),
  };
  // These go out at the same clock time as the next error, which still gets its banner, so a
  // skipped message does not use up the throttle.
  for (const QString& text : transient) send(core::CoreEventType::log, errorLog(text));
  EXPECT_TRUE(dialogs.banners.isEmpty());

  send(core::CoreEventType::log, errorLog(QStringLiteral("dial 8.8.8.8 failed")));
  send(core::CoreEventType::log, errorLog(QStringLiteral("second failure")));
  ASSERT_EQ(dialogs.banners.size(), 1);
  EXPECT_FALSE(dialogs.banners[0].contains(QStringLiteral("8.8.8.8")));  // redacted
  // After 3000 ms another banner is allowed; shorter waits are not pinned down here.
  advance(3000);
  send(core::CoreEventType::log, errorLog(QStringLiteral("later failure")));
  EXPECT_EQ(dialogs.banners.size(), 2);
  // Two transient entries and three others make five: skipping and throttling hold back banners,
  // not log entries.
  EXPECT_EQ(root->read(logsProvider).size(), 5);  // every entry is listed
}

TEST_F(CoreManagerTest, ACrashCountsOnlyWhileConnectedAndShowsOnlyInTheForeground) {
  struct Case {
    const char* name;
    CoreStatus before;
    bool foreground;
    CoreStatus after;
    int banners;
  };
  const Case cases[] = {
      {"already disconnected", CoreStatus::disconnected, true, CoreStatus::disconnected, 0},
      {"connected, window hidden", CoreStatus::connected, false, CoreStatus::disconnected, 0},
      {"connected, in the foreground", CoreStatus::connected, true, CoreStatus::disconnected, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.banners.clear();
    // Clears what the previous case left behind. Without this, the reason stored by the
    // hidden-window case would satisfy the check in the foreground case.
    root->notifier(coreStopReasonProvider)->setValue(std::nullopt);
    setStatus(c.before);
    foreground = c.foreground;
    send(core::CoreEventType::crash, Json("core panicked"));
    EXPECT_EQ(root->read(coreStatusProvider), c.after);
    EXPECT_EQ(dialogs.banners.size(), c.banners);
    // The reason is stored even when the window is hidden; only the banner depends on the
    // foreground.
    EXPECT_EQ(root->read(coreStopReasonProvider).has_value(), c.before == CoreStatus::connected);
  }
}

TEST_F(CoreManagerTest, RuntimePushesCountOnlyWhileConnectedAndRunning) {
  struct Case {
    const char* name;
    CoreStatus status;
    bool running;
    bool taken;
  };
  const Case cases[] = {
      {"stopped", CoreStatus::connected, false, false},
      {"disconnected", CoreStatus::disconnected, true, false},
      {"running", CoreStatus::connected, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setStatus(c.status);
    // Empties the snapshot first, so a non-empty one afterwards can only come from this case's
    // push.
    root->notifier(connectionsSnapshotProvider)->clear();
    // Running means that a run time is present; the 1 is just some value, and nullopt stands for
    // stopped.
    root->notifier(runTimeProvider)->setValue(c.running ? std::optional<int64_t>(1) : std::nullopt);
    settle();
    // The same push is sent in each case, so only the status and the run time decide whether it is
    // taken.
    send(core::CoreEventType::connections, Json{{"connections", Json::array({connection("a")})}});
    EXPECT_EQ(!root->read(connectionsSnapshotProvider).isEmpty(), c.taken);
  }
}

TEST_F(CoreManagerTest, TheLogStreamFollowsTheSettingWhileConnected) {
  // Changes one field on a copy of the current settings, so the others keep their values.
  auto openLogs = [this](bool on) {
    root->notifier(appSettingProvider)->update([on](AppSettingProps p) {
      p.openLogs = on;
      return p;
    });
    settle();
  };
  openLogs(true);
  EXPECT_TRUE(core.calls.isEmpty());  // not connected: the connect syncs it
  setStatus(CoreStatus::connected);
  // The setting was turned on before the connection, so connecting alone must send log.start.
  // Comparing the full list also rules out a repeated start.
  EXPECT_EQ(core.calls, QStringList{"log.start"});
  openLogs(false);
  EXPECT_EQ(core.calls, (QStringList{"log.start", "log.stop"}));
}
