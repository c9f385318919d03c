/*
 * Drives the feed notifiers through a provider container and checks the lists they publish as well
 * as how often listeners hear of a change. The tests share a pattern: take a notifier, count
 * changes with a listener, feed it, then read the provider back. The loop from the base fixture
 * supplies the clock and runs the coroutines, so freshness and the export depend on the test
 * moving that loop forward. The last test swaps in a container seeded from an app state and reads
 * the seeds back.
 */
#include "tests/support/state_test.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/runtime_state.h"
#include "verdane/providers/shared_desktop.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ks;

namespace {

class Feeds : public kstest::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    // The override holds a bare pointer to the fixture's own saver, which outlives the container
    // because TearDown resets the container first. The cast gives the override the interface
    // pointer type instead of Saver*.
    container = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(fileSaverProvider, static_cast<FileSaver*>(&saver))});
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the container goes while what the base fixture set up
    // is still there.
    container.reset();
    StateTest::TearDown();
  }
  template <class P>
  std::shared_ptr<int> countChanges(const P& p) {
    // The callback captures its own shared pointer to the count, so the test and the listener see
    // the same number and neither can outlive it. The subscription is stored in the fixture to
    // keep listening after this method returns.
    auto counter = std::make_shared<int>(0);
    subscriptions.push_back(container->listen(p, [counter](const auto&, const auto&) { ++*counter; }));
    return counter;
  }

  struct Saver : FileSaver {
    // False stands for a user who cancels the save dialog; the export test relies on this default.
    bool answer = false;
    QString path, name;
    QCoro::Task<bool> saveFileWithPath(const QString& p, const QString& n) override {
      path = p;
      name = n;
      co_return answer;
    }
  } saver;
  std::unique_ptr<sc::Container> container;
  std::vector<sc::Subscription> subscriptions;
};

Traffic traffic(int up, int down) {
  Traffic t;
  t.up = up;
  t.down = down;
  return t;
}

}  // namespace

TEST_F(Feeds, TheLogKeepsItsNewestLinesWithDomainsMasked) {
  auto logs = container->notifier(logsProvider);
  const auto told = countChanges(logsProvider);
  // One line more than the limit, numbered from 0: the last add pushes out "0", so the list starts
  // at "1" and still holds kLimit lines. The add that evicts is published like the others, hence
  // kLimit + 1 changes.
  for (int i = 0; i < Logs::kLimit + 1; ++i) logs->add(Log::app(QString::number(i)));
  const QList<LogPtr> lines = container->read(logsProvider).list();
  ASSERT_EQ(lines.size(), Logs::kLimit);
  EXPECT_EQ(lines.first()->payload, QStringLiteral("1"));
  EXPECT_EQ(*told, Logs::kLimit + 1);

  logs->add(Log::app(QStringLiteral("dial www.example.com failed")));
  // The newest line is at the end. The check asks that the host name is gone and leaves the form
  // of the mask open.
  const QString stored = container->read(logsProvider).list().last()->payload;
  EXPECT_FALSE(stored.contains(QStringLiteral("www.example.com"))) << stored.toStdString();
}

TEST_F(Feeds, IdenticalTrafficSamplesStopBeingNewsOnceTheGraphIsFull) {
  auto traffics = container->notifier(trafficsProvider);
  const auto told = countChanges(trafficsProvider);
  // These leave the list one short of full, so the next identical sample fills it and is still
  // published, while the one after that changes nothing and stays silent.
  for (int i = 0; i < Traffics::kLimit - 1; ++i) traffics->addTraffic(traffic(0, 0));
  traffics->addTraffic(traffic(0, 0));
  EXPECT_EQ(*told, Traffics::kLimit) << "a list not yet full takes the same sample";
  traffics->addTraffic(traffic(0, 0));
  EXPECT_EQ(*told, Traffics::kLimit);

  // A sample that differs is published on a full list too; the size stays at the limit, so the
  // oldest sample made room for it.
  traffics->addTraffic(traffic(5, 7));
  EXPECT_EQ(*told, Traffics::kLimit + 1);
  const QList<Traffic> samples = container->read(trafficsProvider).list();
  EXPECT_EQ(samples.size(), Traffics::kLimit);
  EXPECT_EQ(samples.last(), traffic(5, 7));

  // The second clear finds the list already empty and still counts: kLimit + 1 changes so far,
  // plus two.
  traffics->clear();
  traffics->clear();
  EXPECT_EQ(*told, Traffics::kLimit + 3) << "a clear is news even on an empty list";
}

TEST_F(Feeds, TheConnectionsSnapshotIsFreshForThreeSeconds) {
  auto snapshot = container->notifier(connectionsSnapshotProvider);
  EXPECT_FALSE(snapshot->isFresh());
  TrackerInfo t;
  t.id = QStringLiteral("c1");
  snapshot->apply({t});
  EXPECT_EQ(container->read(connectionsSnapshotProvider).size(), 1);
  // Probes both sides of the limit: 2900 ms after apply the snapshot is fresh, and 100 ms later,
  // at exactly 3000 ms, it is not.
  loop->advance(2900);
  EXPECT_TRUE(snapshot->isFresh());
  loop->advance(100);
  EXPECT_FALSE(snapshot->isFresh());
  // Applied again so that the snapshot is fresh when clear() runs; otherwise the elapsed time
  // alone would explain the stale answer.
  snapshot->apply({t});
  snapshot->clear();
  EXPECT_FALSE(snapshot->isFresh());
  EXPECT_TRUE(container->read(connectionsSnapshotProvider).isEmpty());
}

TEST_F(Feeds, APollOverALogThatWasResetIsDropped) {
  auto requests = container->notifier(requestsProvider);
  // Kept as the log that a slow poll would have started from; it is handed to poll() after the
  // reset below.
  const ConnectionLog before = container->read(requestsProvider);
  TrackerInfo t;
  t.id = QStringLiteral("c1");
  t.start = QDateTime::currentDateTimeUtc();
  requests->addRequests({t});
  EXPECT_EQ(container->read(requestsProvider).list().size(), 1);

  const auto told = countChanges(requestsProvider);
  requests->close({QStringLiteral("unknown")});
  EXPECT_EQ(*told, 0) << "an operation that changes nothing is no news";

  // A full setup replaces the log by a new lineage.
  requests->setValue(ConnectionLog());
  const ConnectionLog fresh = container->read(requestsProvider);
  TrackerPollResult result;
  // The poll carries the old log, which the state no longer descends from, so it is refused and
  // the state stays equal to the fresh log. The same empty result is accepted with the fresh log,
  // which shows that the log decides and not the result.
  EXPECT_FALSE(requests->poll(result, before, QDateTime::currentDateTimeUtc()));
  EXPECT_EQ(container->read(requestsProvider), fresh);
  EXPECT_TRUE(requests->poll(result, fresh, QDateTime::currentDateTimeUtc()));
}

TEST_F(Feeds, DnsQueriesLeaveOutAddressLookups) {
  auto queries = container->notifier(dnsQueriesProvider);
  DnsQuery lookup;
  lookup.domain = QStringLiteral("4.3.2.1.in-addr.arpa");
  queries->addQuery(lookup);
  DnsQuery name;
  name.domain = QStringLiteral("www.example.com");
  queries->addQuery(name);
  const QList<DnsQuery> kept = container->read(dnsQueriesProvider).list();
  ASSERT_EQ(kept.size(), 1);
  EXPECT_NE(kept.first().domain, name.domain) << "the query is kept redacted";
}

TEST_F(Feeds, AnExportWritesTheFileEvenWhenTheUserCancels) {
  QTemporaryDir home;
  storage::appPath().setHomeDirOverride(home.path());
  container->notifier(logsProvider)->add(Log::app(QStringLiteral("first")));
  // Empty until the export ends, so the assertion below tells an export that did not finish from
  // one that returned false.
  std::optional<bool> saved;
  // The pointers are parameters, not captures, because a coroutine copies its parameters into its
  // own frame and so does not depend on the lambda object.
  auto run = [](Logs* logs, std::optional<bool>* out) -> QCoro::Task<void> { *out = co_await logs->exportLogs(); };
  rt::spawn(run(container->notifier(logsProvider).get(), &saved), QStringLiteral("export"));
  loop->checkpoint();
  // Encoding, writing and renaming each run in a worker of their own.
  for (int quiet = 0; quiet < 2;) {
    loop->waitForWorkers();
    // A finished worker may resume the export, which then starts the next worker. The wait
    // therefore ends after two rounds in a row in which the loop had nothing to run; a round that
    // ran something sets the count back to 0.
    quiet = loop->runUntilIdle() == 0 ? quiet + 1 : 0;
  }
  // Must be read while the override still applies. The override is then lifted before the first
  // ASSERT, since a failing ASSERT leaves the test at once and would let the path point into the
  // deleted directory.
  const QString tempDir = QFileInfo(storage::appPath().tempFilePath()).path();
  storage::appPath().setHomeDirOverride({});
  ASSERT_EQ(saved, false);
  // The app's temporary file path: its temporary folder, a "temp" name.
  EXPECT_EQ(QFileInfo(saver.path).path(), tempDir);
  EXPECT_TRUE(QFileInfo(saver.path).fileName().startsWith(QStringLiteral("temp")));
  QFile file(saver.path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("payload: first"));
  EXPECT_TRUE(saver.name.endsWith(QStringLiteral(".log")));
}

TEST_F(Feeds, StartUpSeedsEveryProviderFromTheAppState) {
  // Values other than the boot ones, so that a seed taken from anywhere but the record shows.
  AppState state = AppState::initial(Brightness::dark, 10);
  state.logs = state.logs.append(std::make_shared<const Log>(Log::app(QStringLiteral("boot"))));
  state.isInit = true;
  state.pageLabel = PageLabel::logs;
  state.packages = {Json("com.example.app")};
  state.sortNum = 7;
  state.viewSize = ViewSize{800, 600};
  state.sideWidth = 12.5;
  // The delay map is keyed by test URL first and by proxy name inside it.
  OrderedMap<QString, std::optional<int64_t>> delays;
  delays.insert(QStringLiteral("A"), int64_t(42));
  state.delayMap.insert(QStringLiteral("http://t"), delays);
  Group group;
  group.name = QStringLiteral("G");
  state.groups = {group};
  state.runTime = 5;
  state.localIp = QStringLiteral("10.0.0.2");
  state.totalTraffic = Traffic{1, 2};
  state.authorizedTunEnable = TunAuthorizationState::authorized;
  state.systemUiOverlayStyle = QStringLiteral("dark");
  state.coreStatus = CoreStatus::connected;
  const std::vector<sc::Override> seeds = buildAppStateOverrides(state);
  // Matches the twenty reads below one for one; a new seed needs a read of its own as well as a
  // new count.
  EXPECT_EQ(seeds.size(), 20u);
  container = std::make_unique<sc::Container>(seeds);
  EXPECT_TRUE(container->read(initProvider));
  EXPECT_EQ(container->read(currentPageLabelProvider), PageLabel::logs);
  EXPECT_EQ(container->read(packagesProvider), state.packages);
  EXPECT_EQ(container->read(sortNumProvider), 7);
  EXPECT_EQ(container->read(viewSizeProvider), state.viewSize);
  EXPECT_EQ(container->read(sideWidthProvider), 12.5);
  EXPECT_TRUE(valueEquals(container->read(delayDataSourceProvider), state.delayMap));
  EXPECT_EQ(container->read(groupsProvider), state.groups);
  EXPECT_EQ(container->read(systemBrightnessProvider), Brightness::dark);
  EXPECT_EQ(container->read(runTimeProvider), std::optional<int64_t>(5));
  // The providers, requests and traffics are not set above, so their reads check the values that
  // AppState::initial gave them.
  EXPECT_TRUE(container->read(providersProvider).isEmpty());
  EXPECT_EQ(container->read(localIpProvider), state.localIp);
  EXPECT_EQ(container->read(requestsProvider), state.requests);
  EXPECT_EQ(container->read(versionProvider), 10);
  EXPECT_EQ(container->read(logsProvider).list().size(), 1);
  EXPECT_EQ(container->read(trafficsProvider).limit(), Traffics::kLimit);
  EXPECT_EQ(container->read(totalTrafficProvider), state.totalTraffic);
  EXPECT_EQ(container->read(authorizedTunEnableProvider), TunAuthorizationState::authorized);
  EXPECT_EQ(container->read(systemUiOverlayStyleStateProvider), QStringLiteral("dark"));
  EXPECT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
}
