#include "verdane/common/desktop/system_proxy.h"
#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::desktop;

namespace {

// A backend that records each call and answers from a script; a call waits for `release`
// when holding is on, so that tests see whether steps overlap.
struct FakeBackend : SystemProxyBackend {
  QStringList calls;
  QList<bool> startAnswers, stopAnswers;
  bool throwOnStart = false;
  bool throwOnStop = false;
  int running = 0;
  int maxRunning = 0;
  QCoro::Task<bool> start(QStringList bypass, std::optional<QString> pac, int64_t port) override {
    calls << QStringLiteral("start %1 %2 %3").arg(bypass.join(','), pac.value_or("-")).arg(port);
    maxRunning = std::max(maxRunning, ++running);
    co_await rt::sleep(10);
    --running;
    if (throwOnStart) throw StateError(QStringLiteral("native start broke"));
    co_return startAnswers.isEmpty() ? true : startAnswers.takeFirst();
  }
  QCoro::Task<bool> stop() override {
    calls << QStringLiteral("stop");
    maxRunning = std::max(maxRunning, ++running);
    co_await rt::sleep(10);
    --running;
    if (throwOnStop) throw StateError(QStringLiteral("native stop broke"));
    co_return stopAnswers.isEmpty() ? true : stopAnswers.takeFirst();
  }
};

ProxyState on(int64_t port = 7890) {
  ProxyState s;
  s.isStart = true;
  s.systemProxy = true;
  s.port = port;
  s.bassDomain = {QStringLiteral("localhost")};
  return s;
}
ProxyState off() { return ProxyState{}; }
ProxyState pac(QString script, int64_t port = 7890) {
  ProxyState s = on(port);
  s.pacScript = std::move(script);
  return s;
}

template <class T>
void settle(rt::TestLoop& loop, QCoro::Task<T> task) {
  rt::spawn(std::move(task));
  for (int i = 0; i < 100; ++i) loop.advance(10);
}

struct QueueCase {
  const char* name;
  std::vector<ProxyState> applies;
  bool closeAfter;
  QStringList startAnswers, stopAnswers;  // "0" false, anything else true
  QStringList calls;
  bool activeAfter;
};

QList<bool> answers(const QStringList& l) {
  QList<bool> out;
  for (const auto& a : l) out << (a != "0");
  return out;
}

TEST(SystemProxyQueue, StepsReachTheLibraryInOrderAndOnlyWhenTheyShould) {
  const std::vector<QueueCase> cases = {
      {"on off on", {on(), off(), on(1080)}, false, {}, {}, {"start localhost - 7890", "stop", "start localhost - 1080"}, true},
      {"close without a start makes no call", {}, true, {}, {}, {}, false},
      {"off while never on makes no call", {off()}, false, {}, {}, {}, false},
      {"a refused start still stops at close", {on()}, true, {"0"}, {}, {"start localhost - 7890", "stop"}, false},
      {"a refused stop keeps the proxy active", {on(), off()}, false, {}, {"0"}, {"start localhost - 7890", "stop"}, true},
      {"the script's port placeholder becomes the mixed port",
       {pac("PROXY 127.0.0.1:%mixed-port%; SOCKS5 127.0.0.1:%mixed-port%", 7891)}, false, {}, {},
       {"start localhost PROXY 127.0.0.1:7891; SOCKS5 127.0.0.1:7891 7891"}, true},
      {"a script without the placeholder goes as it is", {pac("DIRECT")}, false, {}, {},
       {"start localhost DIRECT 7890"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rt::TestLoop loop;
    kstest::LogCapture logs;
    auto backend = std::make_shared<FakeBackend>();
    backend->startAnswers = answers(c.startAnswers);
    backend->stopAnswers = answers(c.stopAnswers);
    SystemProxyQueue queue(backend);
    for (const auto& s : c.applies) rt::spawn(queue.apply(s));
    if (c.closeAfter) rt::spawn(queue.close());
    for (int i = 0; i < 100; ++i) loop.advance(10);
    EXPECT_EQ(backend->calls, c.calls);
    EXPECT_LE(backend->maxRunning, 1) << "steps overlapped";
    EXPECT_EQ(queue.isActive(), c.activeAfter);
    bool refused = !c.startAnswers.isEmpty() || !c.stopAnswers.isEmpty();
    EXPECT_EQ(logs.has("update system proxy failed"), refused);
  }
}

TEST(SystemProxyQueue, AnApplyAfterCloseChangesNothingAndAFailingStepDoesNotStopTheChain) {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  auto backend = std::make_shared<FakeBackend>();
  backend->throwOnStart = true;
  SystemProxyQueue queue(backend);
  rt::spawn(queue.apply(on()));
  rt::spawn(queue.apply(off()));
  for (int i = 0; i < 50; ++i) loop.advance(10);
  EXPECT_TRUE(logs.has("update system proxy failed: native start broke"));
  EXPECT_EQ(backend->calls, QStringList({"start localhost - 7890", "stop"}));

  rt::spawn(queue.close());
  rt::spawn(queue.apply(on()));
  for (int i = 0; i < 50; ++i) loop.advance(10);
  EXPECT_EQ(backend->calls.size(), 2) << backend->calls.join('|').toStdString();
  EXPECT_TRUE(queue.isClosed());
}

struct CleanupFixture : ::testing::Test {
  rt::TestLoop loop;
  QTemporaryDir dir;
  std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
  QStringList programs;
  NetworkCleanup cleanup{NetworkCleanup::Deps{
      dir.filePath("home/system_proxy_active.marker"), backend,
      [this](QString program, QStringList args) -> QCoro::Task<std::optional<ProgramResult>> {
        programs << program + " " + args.join(' ');
        co_return std::nullopt;  // cannot be started: ignored
      }}};
  QByteArray markerText() {
    QFile f(dir.filePath("home/system_proxy_active.marker"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
};

// The marker holds "1" however often it is written; the next start after an abnormal exit only
// stops the proxy through the library, removes the marker and flushes the DNS cache, whatever
// the stop answered. Putting the user's setting back is the library's stop's.
TEST_F(CleanupFixture, TheMarkerHoldsOneAndRecoveryStopsRemovesItAndFlushes) {
  struct Case {
    const char* name;
    QList<bool> stopAnswers;
    bool stopThrows;
    bool failureLogged;
  };
  const std::vector<Case> cases = {
      {"the stop went through", {true}, false, false},
      {"the stop answered false", {false}, false, false},
      {"the stop failed", {}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kstest::LogCapture logs;
    backend->calls.clear();
    backend->stopAnswers = c.stopAnswers;
    backend->throwOnStop = c.stopThrows;
    programs.clear();
    cleanup.markProxyActive();
    cleanup.markProxyActive();
    ASSERT_TRUE(cleanup.hasStaleProxyMarker());
    EXPECT_EQ(markerText(), QByteArray("1"));

    settle(loop, cleanup.recoverFromAbnormalExit());
    EXPECT_TRUE(logs.has("detected stale system proxy from abnormal exit, recovering network"));
    EXPECT_EQ(backend->calls, QStringList({"stop"}));
    EXPECT_FALSE(cleanup.hasStaleProxyMarker());
    EXPECT_EQ(logs.has("update system proxy failed: native stop broke"), c.failureLogged);
#ifndef _WIN32
    const bool flushable = QFileInfo(systemProgramPath(QStringLiteral("resolvectl"))).isExecutable();
    EXPECT_EQ(programs.size(), flushable ? 1 : 0) << programs.join('|').toStdString();
#else
    EXPECT_EQ(programs.size(), 1) << programs.join('|').toStdString();
#endif
  }
}

TEST_F(CleanupFixture, MissingMarkerAndUnstartableFlushCompleteQuietly) {
  settle(loop, cleanup.recoverFromAbnormalExit());
  EXPECT_TRUE(backend->calls.isEmpty());
  settle(loop, cleanup.clearProxyMarker());
  settle(loop, cleanup.flushSystemDnsCache());
  backend->stopAnswers = {false};
  bool stopped = true;
  rt::spawn([](NetworkCleanup& c, bool& out) -> QCoro::Task<> {
    auto s = c.stopSystemProxy();
    out = co_await std::move(s);
  }(cleanup, stopped));
  for (int i = 0; i < 20; ++i) loop.advance(10);
  EXPECT_FALSE(stopped);
  for (const auto& p : programs) EXPECT_TRUE(QDir::isAbsolutePath(p.section(' ', 0, 0))) << p.toStdString();
}

TEST(SystemPrograms, AreStartedByFullPathWithoutAShell) {
  QTemporaryDir dir;
  QString probe = dir.filePath("touched");
  QString echo = systemProgramPath(QStringLiteral("echo"));
  ASSERT_TRUE(QDir::isAbsolutePath(echo));
  kstest::app();
  std::optional<ProgramResult> result;
  bool done = false;
  rt::spawn([](QString echo, QString probe, std::optional<ProgramResult>& out, bool& done) -> QCoro::Task<> {
    auto run = runSystemProgram(echo, {QStringLiteral("a;$(touch ") + probe + ")"});
    out = co_await std::move(run);
    done = true;
  }(echo, probe, result, done));
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->output.trimmed(), QStringLiteral("a;$(touch %1)").arg(probe).toUtf8());
  EXPECT_FALSE(QFile::exists(probe));
}

struct FakeEntry : AutostartEntry {
  bool enabled = false;
  QList<bool> writes;
  int failingWrites = 0;
  QCoro::Task<bool> isEnabled() override { co_return enabled; }
  QCoro::Task<bool> setEnabled(bool e) override {
    writes << e;
    if (failingWrites > 0) {
      --failingWrites;
      co_return false;
    }
    enabled = e;
    co_return true;
  }
};

TEST(AutoLaunch, ChangesTheEntryOnlyWhenItDiffersAndAFailedStepDoesNotBlockLaterOnes) {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  auto entry = std::make_shared<FakeEntry>();
  AutoLaunch launch(entry);
  entry->enabled = true;
  settle(loop, launch.updateStatus(true));
  EXPECT_TRUE(entry->writes.isEmpty());

  entry->failingWrites = 1;
  bool failed = false;
  rt::spawn([](AutoLaunch& l, bool& failed) -> QCoro::Task<> {
    try {
      auto u = l.updateStatus(false);
      co_await std::move(u);
    } catch (const StateError&) {
      failed = true;
    }
  }(launch, failed));
  settle(loop, launch.updateStatus(false));
  EXPECT_TRUE(failed);
  EXPECT_EQ(entry->writes, QList<bool>({false, false}));
  EXPECT_FALSE(entry->enabled);
}

}  // namespace
