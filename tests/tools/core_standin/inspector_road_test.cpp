// The traffic inspector's feeds against the stand-in core as a process, as the requests page
// drives them: the HTTP feed reads "mitm.query" through the app's core client pass by pass (only
// what changed, a restarted core noticed by its lower version), and the core's DNS pushes reach
// the DNS feed through the core manager and the app's DNS log; the connection log gets the
// lookups' ids and a refused connection closed with its failure.
#include "platform/toolkit/state/state_binding.h"
#include "platform/toolkit/testing/tester.h"
#include "platform/toolkit/widgets/constrained_box.h"
#include "tests/support/task_loop.h"
#include "tests/support/core_home.h"
#include "tests/tools/canned_server.h"
#include "tests/tools/core_standin/http_fixture.h"
#include "tests/tools/core_standin/standin_process.h"
#include "verdane/common/storage/app_path.h"
#include "verdane/common/storage/config_cipher.h"
#include "verdane/core/core_provider.h"
#include "verdane/core/events.h"
#include "verdane/features/connection/record_feed.h"
#include "verdane/manager/core_manager.h"
#include "verdane/providers/core_state.h"
#include "verdane/providers/runtime_options.h"
#include "verdane/providers/runtime_feeds.h"
#include "verdane/providers/state_global.h"
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::core;

namespace {

struct NoDialogs : AppDialogs {
  void showBanner(const QString&, BannerLevel) override {}
  void showAlert(const QString&, const QString&) override {}
};

// The home and the native library come first: a server listening before the library was loaded
// is never told of its connections.
// It is prepared before the tester takes over the loop.
struct Home {
  QTemporaryDir home;
  Home() {
    tk::test::ensureApplication();
    kstest::prepareCoreHome(home.path(), KS_HOSTLINK_PATH);
  }
};

struct Road : Home {
  tk::test::Tester t{{200, 200}};
  std::unique_ptr<kstest::StandinCoreProcess> core;
  NoDialogs dialogs;
  std::unique_ptr<sc::Container> container;
  kstest::HttpServer web;
  quint16 mixed = kstest::freePort();
  QString profile;

  Road() {
    profile = storage::appPath().getProfilePathForId(1);
    startCore();
  }
  ~Road() {
    t.pumpView(tk::SizedBox::shrink());
    wait(rt::toTask(core->service->close()));
  }
  // The core answers in real time and the app's waits run on the tester's clock: time goes only
  // as fast as real time, so that no call times out ahead of the core.
  bool runUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    while (!done()) {
      if (clock.elapsed() > ms) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      t.loop().runUntilIdle();
      const qint64 now = clock.elapsed();
      t.loop().advance(now - last);
      last = now;
    }
    return true;
  }
  template <class T>
  T wait(QCoro::Task<T> task) {
    return kstest::finishThrough(std::move(task), [this](const std::function<bool()>& done) { return runUntil(done); });
  }
  void startCore() {
    // The closed core's controller stays until no state refers to it any more.
    std::unique_ptr<kstest::StandinCoreProcess> previous = std::move(core);
    core = std::make_unique<kstest::StandinCoreProcess>(home.path());
    wait(rt::toTask(core->service->start()));
    wait(core->controller->init(11));
    // The app's state with the core manager around it, as the root view has them.
    // A second core gets a fresh state; the old one goes once the view no longer holds it.
    auto next = std::make_unique<sc::Container>(std::vector<sc::Override>{
        sc::overrideWithValue(core::coreHandlerProvider, core->controller.get()),
        sc::overrideWithValue(appDialogsProvider, static_cast<AppDialogs*>(&dialogs)),
        // Running: the core manager takes the core's traffic pushes.
        sc::overrideWithValue(isStartProvider, true)});
    t.pumpView(tk::mk<tk::ProviderScope>(tk::mk<CoreManager>(core::coreEventManager(), tk::SizedBox::expand(), [] { return true; }),
                                         next.get()));
    container = std::move(next);
    container->notifier(coreStatusProvider)->setValue(CoreStatus::connected);
    t.loop().runUntilIdle();
    storage::writeEncryptedConfigFile(profile, kstest::captureProfile(mixed, {QStringLiteral("localhost")}));
    SetupParams setup;
    setup.base = SetupBase{profile, QString()};
    wait(core->controller->setupConfig(setup));
    wait(core->service->startListener());
  }
  // The operation the requests page hands to the feed: "mitm.query" of the connected core.
  features::MitmQuery query() {
    CoreHandlerInterface* handler = &core->controller->handler();
    return [handler](std::optional<int64_t> before, std::optional<int64_t> since, int64_t limit) {
      return handler->queryMitmExchanges(before, since, limit);
    };
  }
  void get(const char* host, const char* path) {
    kstest::throughListener(mixed, kstest::proxyRequest(QStringLiteral("http://%1:%2%3").arg(QLatin1String(host)).arg(web.port()).arg(QLatin1String(path))));
  }
  QStringList paths(const features::HttpRequestFeed& feed) const {
    QStringList out;
    for (const auto& s : feed.items()) out << s.path;
    return out;
  }
};

TEST(InspectorRoad, TheHttpFeedMirrorsTheCoresRecordAndNoticesARestart) {
  Road road;
  features::HttpRequestFeed feed;
  int notified = 0;
  feed.addListener([&] { ++notified; });
  // More than one page of 64.
  for (int i = 0; i < 70; ++i) road.get("localhost", i % 2 ? "/text" : "/missing");
  road.wait(feed.read(road.query()));
  ASSERT_EQ(feed.items().size(), 70);
  for (qsizetype i = 1; i < feed.items().size(); ++i) EXPECT_LT(feed.items()[i - 1].id, feed.items()[i].id);
  EXPECT_EQ(feed.items().first().path, QStringLiteral("/missing"));
  EXPECT_EQ(feed.items().last().status, 200);
  const std::optional<int64_t> version = feed.coreVersion();
  ASSERT_TRUE(version.has_value());

  // A pass with nothing new publishes nothing; a new exchange comes with the next pass.
  notified = 0;
  road.wait(feed.read(road.query()));
  EXPECT_EQ(notified, 0);
  road.get("localhost", "/chunked");
  road.wait(feed.read(road.query()));
  EXPECT_EQ(notified, 1);
  ASSERT_EQ(feed.items().size(), 71);
  EXPECT_EQ(feed.items().last().path, QStringLiteral("/chunked"));
  EXPECT_EQ(feed.items().last().kind, QStringLiteral("json"));
  EXPECT_GT(*feed.coreVersion(), *version);

  // A new core process holds less: the feed forgets the old rows and reads the new ones.
  road.wait(rt::toTask(road.core->service->close()));
  road.startCore();
  road.get("localhost", "/text");
  const int epoch = feed.epoch();
  road.wait(feed.read(road.query()));
  EXPECT_EQ(feed.epoch(), epoch + 1);
  EXPECT_EQ(road.paths(feed), QStringList{"/text"});
  EXPECT_EQ(feed.items().first().id, 1);
}

TEST(InspectorRoad, DnsPushesReachTheDnsFeedAndTheConnectionLog) {
  Road road;
  road.get("localhost", "/text");
  sc::Container& c = *road.container;
  ASSERT_TRUE(road.runUntil([&] { return !c.read(dnsQueriesProvider).list().isEmpty() && c.read(requestsProvider).liveCount() > 0; }));
  features::DnsQueryFeed feed;
  feed.offer(c.read(dnsQueriesProvider).list());
  ASSERT_FALSE(feed.items().isEmpty());
  const DnsQuery& q = feed.items().first();
  EXPECT_EQ(q.type, QStringLiteral("A"));
  EXPECT_EQ(q.upstream, QStringLiteral("System"));
  EXPECT_EQ(q.rcode, QStringLiteral("NOERROR"));
  EXPECT_TRUE(q.answers.isEmpty()) << "the log keeps no addresses";
  ASSERT_TRUE(q.id.has_value());
  feed.search(QStringLiteral("noerror"));
  EXPECT_EQ(feed.shown().size(), feed.items().size());
  // The connection it served lists it.
  const QList<TrackerInfo> live = c.read(requestsProvider).list();
  ASSERT_EQ(live.size(), 1);
  EXPECT_TRUE(live.first().dnsQueries.contains(*q.id));
  EXPECT_EQ(c.read(requestsProvider).resolvedBy(*q.id), QStringList{live.first().id});

  // A refused connection arrives closed, with its failure and end.
  const quint16 closed = kstest::freePort();
  kstest::throughListener(road.mixed, kstest::proxyRequest(QStringLiteral("http://127.0.0.1:%1/").arg(closed)));
  std::optional<TrackerInfo> failed;
  ASSERT_TRUE(road.runUntil([&] {
    for (const TrackerInfo& r : c.read(requestsProvider).list())
      if (r.failure) failed = r;
    return failed.has_value();
  }));
  EXPECT_EQ(failed->failure->kind, ConnectionFailureKind::refused);
  EXPECT_EQ(failed->failure->message, QStringLiteral("Connection refused"));
  ASSERT_TRUE(failed->closedAt.has_value());
  ASSERT_TRUE(failed->end.has_value());
  EXPECT_EQ(failed->end->reason, ConnectionEndReason::failed);
  EXPECT_EQ(failed->end->endedAt, *failed->closedAt);
}

// Sends `chunks` chunks of `chunk` bytes to each connection, one every `everyMs` (all at once
// with 0), then closes it.
struct WebServer {
  WebServer(int chunk, int chunks, int everyMs) {
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this, chunk, chunks, everyMs] {
      QTcpSocket* s = server.nextPendingConnection();
      if (everyMs == 0) {
        s->write(QByteArray(qsizetype(chunk) * chunks, 'k'));
        s->disconnectFromHost();
        return;
      }
      auto* tick = new QTimer(s);
      auto sent = std::make_shared<int>(0);
      QObject::connect(tick, &QTimer::timeout, s, [s, tick, sent, chunk, chunks] {
        s->write(QByteArray(chunk, 'k'));
        if (++*sent == chunks) {
          tick->stop();
          s->disconnectFromHost();
        }
      });
      tick->start(everyMs);
    });
  }
  QTcpServer server;
};

// Who sets the pace of a download: the server sending slowly to a client that reads at once, or a
// server that sends everything at once to a client that reads slowly (a browser saving a large
// file to a slow disk).
struct Download {
  const char* name;
  int chunk, chunks, serverEveryMs;
  double readerPace;  // bytes a second the client takes; 0: all it gets
};
const Download kDownloads[] = {
    {"a slow server", 48 * 1024, 50, 100, 0},
    {"a fast server and a slow reader", 64 * 1024, 48, 0, 600.0 * 1024},
};

// A download that flows over seconds is reported as it flows: each second's speed is about the
// pace of the slower side (never one burst and then nothing), the totals grow, the connection's
// counts move while it lives, and it closes when the client has read the last byte.
TEST(InspectorRoad, ALongDownloadIsReportedEverySecondAtThePaceTheClientGetsIt) {
  Road road;
  sc::Container& c = *road.container;
  for (const Download& d : kDownloads) {
    SCOPED_TRACE(d.name);
    const double pace = d.readerPace > 0 ? d.readerPace : d.chunk * 1000.0 / d.serverEveryMs;  // bytes a second
    const qint64 total = qint64(d.chunk) * d.chunks;
    WebServer web(d.chunk, d.chunks, d.serverEveryMs);
    const double before = c.read(totalTrafficProvider).downValue();
    QElapsedTimer clock;
    clock.start();
    struct Sample {
      qint64 at;
      double down;
    };
    QList<Sample> speeds;
    auto kept = c.listen(trafficsProvider, [&](const auto&, const FixedList<Traffic>& list) {
      if (!list.isEmpty()) speeds.append({clock.elapsed(), list[list.size() - 1].downValue()});
    });

    QTcpSocket client;
    // A slow reader leaves the bytes in the system: its socket takes no more than it is given.
    if (d.readerPace > 0) client.setReadBufferSize(16 * 1024);
    client.connectToHost(QHostAddress::LocalHost, road.mixed);
    ASSERT_TRUE(road.runUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    client.write(QStringLiteral("CONNECT 127.0.0.1:%1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").arg(web.server.serverPort()).toLatin1());
    QByteArray got;
    qsizetype head = -1;
    qint64 body = 0;
    std::optional<qint64> firstByte, lastByte;
    std::optional<QString> id;
    QList<std::pair<qint64, int64_t>> counted;  // the live connection's download as the log held it
    auto ours = [&]() -> std::optional<TrackerInfo> {
      for (const TrackerInfo& r : c.read(requestsProvider).list())
        if (id ? r.id == *id : r.metadata.destinationPort == QString::number(web.server.serverPort())) return r;
      return std::nullopt;
    };
    ASSERT_TRUE(road.runUntil([&] {
      if (head < 0 || d.readerPace == 0) {
        got += client.readAll();
      } else {
        // The reader's pace from its first byte on.
        const qint64 since = firstByte ? clock.elapsed() - *firstByte : 0;
        const qint64 allowed = qint64(pace * double(since) / 1000.0) + 16 * 1024;
        if (body < allowed) got += client.read(allowed - body);
      }
      head = got.indexOf("\r\n\r\n");
      body = head < 0 ? 0 : got.size() - head - 4;
      if (body > 0 && !firstByte) firstByte = clock.elapsed();
      if (body >= total && !lastByte) lastByte = clock.elapsed();
      const std::optional<TrackerInfo> live = ours();
      if (live) id = live->id;
      if (live && !live->closedAt && live->download > 0 && (counted.isEmpty() || counted.last().second != live->download))
        counted.append({clock.elapsed(), live->download});
      return lastByte && live && live->closedAt;
    }, 30000));
    ASSERT_TRUE(firstByte && lastByte);
    const qint64 transfer = *lastByte - *firstByte;
    ASSERT_GT(transfer, 3000) << "the download takes about five seconds";

    // Every second's speed that falls wholly inside the transfer is about its pace.
    int inside = 0;
    for (const Sample& s : speeds) {
      if (s.at < *firstByte + 1500 || s.at > *lastByte) continue;
      ++inside;
      EXPECT_GT(s.down, 0.4 * pace) << "at " << s.at - *firstByte << " ms";
      EXPECT_LT(s.down, 2.5 * pace) << "at " << s.at - *firstByte << " ms";
    }
    EXPECT_GE(inside, 2);
    // The next second's report carries the whole download in its totals.
    EXPECT_TRUE(road.runUntil([&] { return c.read(totalTrafficProvider).downValue() >= before + 0.9 * double(total); }, 3000))
        << "the totals did not grow by the download";

    // The connection's counts moved while it lived, and it lasted as long as the transfer.
    ASSERT_GE(counted.size(), 2);
    EXPECT_LT(counted.first().second, total / 2);
    const TrackerInfo done = *ours();
    EXPECT_EQ(done.download, total);
    const qint64 lasted = done.start.msecsTo(*done.closedAt);
    EXPECT_NEAR(double(lasted), double(transfer), 1500.0);
    speeds.clear();
  }
}

}  // namespace
