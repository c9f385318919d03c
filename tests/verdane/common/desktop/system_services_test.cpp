#include "verdane/common/desktop/system_services.h"
#include "platform/runtime/runtime.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_loop.h"
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ks;
using namespace ks::desktop;

namespace {

template <class T>
std::optional<T> settle(rt::TestLoop& loop, QCoro::Task<T> task, rt::Millis ms = 20000) {
  auto f = rt::toFuture(std::move(task));
  // File work runs in workers: each round waits for them, then runs the loop on.
  for (rt::Millis t = 0; t < ms && !f.isDone(); t += 100) {
    loop.waitForWorkers();
    loop.advance(100);
  }
  if (!f.isDone()) return std::nullopt;
  return f.get();
}

void settle(rt::TestLoop& loop, QCoro::Task<> task) {
  auto f = rt::toFuture(std::move(task));
  for (int i = 0; i < 100 && !f.isDone(); ++i) {
    loop.waitForWorkers();
    loop.advance(100);
  }
  ASSERT_TRUE(f.isDone());
  f.get();
}

struct HelperFixture : ::testing::Test {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  // Readiness answers in order; after the list, the last one repeats.
  QList<HelperState> answers;
  int readinessCalls = 0;
  rt::Millis readyAt = -1;  // from this virtual time on the helper answers ready
  QStringList elevated;
  bool shellAccepts = true;
  std::vector<ListeningSocket> sockets;
  QList<uint32_t> ended;
  QStringList banners;
  std::unique_ptr<HelperInstaller> installer;

  void SetUp() override {
    HelperInstaller::Deps d;
    d.readiness = [this](std::optional<std::chrono::milliseconds>, bool) -> QCoro::Task<HelperState> {
      ++readinessCalls;
      if (readyAt >= 0) co_return rt::Clock::now() >= readyAt ? HelperState::ready : HelperState::notReady;
      co_return answers.size() > 1 ? answers.takeFirst() : answers.value(0, HelperState::notReady);
    };
    d.runas = [this](const QString& file, const QString& params, bool show) {
      elevated << file + " " + params + (show ? " shown" : " hidden");
      return shellAccepts;
    };
    d.helperPath = "/opt/kestrova/KestrovaHelperService";
    d.ownPid = 4242;
    d.listeningSockets = [this] { return sockets; };
    // Only a process that runs our helper's image is ended; 1234 does, 5678 does not.
    d.endProcessRunning = [this](uint32_t pid, const QString& image) {
      if (image != "/opt/kestrova/KestrovaHelperService" || pid != 1234) return false;
      ended << pid;
      return true;
    };
    d.showError = [this](const QString& t) { banners << t; };
    d.helperCorruptText = [] {
      return QStringLiteral("Helper service unavailable; TUN mode cannot be enabled. Please reinstall the app to restore it.");
    };
    installer = std::make_unique<HelperInstaller>(std::move(d));
  }
};

TEST_F(HelperFixture, OutcomesOfMakingTheHelperReady) {
  struct Case {
    const char* name;
    QList<HelperState> answers;
    rt::Millis readyAt;
    bool shellAccepts;
    AuthorizeCode code;
    int elevations;
    const char* log;
  };
  const std::vector<Case> cases = {
      {"already ready", {HelperState::ready}, -1, true, AuthorizeCode::none, 0, "helper service is ready"},
      {"manifest missing", {HelperState::manifestMissing}, -1, true, AuthorizeCode::error, 0, "Core manifest is missing"},
      {"elevation declined", {HelperState::notReady}, -1, false, AuthorizeCode::error, 1,
       "failed to launch elevated helper installation"},
      {"ready 3 s after the start", {}, 3000, true, AuthorizeCode::success, 1, "helper service installation completed"},
      {"never ready", {HelperState::notReady}, -1, true, AuthorizeCode::error, 1,
       "helper service did not become ready after installation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers = c.answers;
    readyAt = c.readyAt < 0 ? -1 : rt::Clock::now() + c.readyAt;
    shellAccepts = c.shellAccepts;
    elevated.clear();
    banners.clear();
    logs.lines.clear();
    auto f = installer->authorizeCore();
    for (int i = 0; i < 200 && !f.isDone(); ++i) loop.advance(100);
    ASSERT_TRUE(f.isDone());
    EXPECT_EQ(f.get(), c.code);
    EXPECT_EQ(elevated.size(), c.elevations);
    EXPECT_TRUE(logs.has(c.log)) << logs.lines.join('\n').toStdString();
    EXPECT_EQ(banners.size(), c.answers.value(0) == HelperState::manifestMissing ? 1 : 0);
  }
  EXPECT_EQ(elevated.value(0), "/opt/kestrova/KestrovaHelperService install --owner-pid 4242 hidden");
}

TEST_F(HelperFixture, ConcurrentAuthorizationsShareOneRunAndALaterCallStartsAnother) {
  readyAt = rt::Clock::now() + 2000;
  auto a = installer->authorizeCore();
  auto b = installer->authorizeCore();
  EXPECT_TRUE(a.sameAs(b));
  for (int i = 0; i < 100 && !a.isDone(); ++i) loop.advance(100);
  EXPECT_EQ(a.get(), AuthorizeCode::success);
  EXPECT_EQ(elevated.size(), 1);
  auto c = installer->authorizeCore();
  EXPECT_FALSE(c.sameAs(a));
  for (int i = 0; i < 100 && !c.isDone(); ++i) loop.advance(100);
  EXPECT_EQ(c.get(), AuthorizeCode::none);  // it is ready now
}

TEST_F(HelperFixture, TheHelperPortIsFreedOnlyFromOurOwnHelper) {
  struct Case {
    const char* name;
    std::vector<ListeningSocket> sockets;
    QList<uint32_t> ended;
  };
  const std::vector<Case> cases = {
      {"our stale helper on the port", {{48480, 1234}}, {1234}},
      {"another program on the port", {{48480, 5678}}, {}},
      {"our helper on another port", {{8080, 1234}}, {}},
      {"this very process", {{48480, 4242}}, {}},
      {"no owner known", {{48480, 0}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sockets = c.sockets;
    ended.clear();
    answers = {HelperState::notReady};
    shellAccepts = false;
    auto f = installer->authorizeCore();
    for (int i = 0; i < 10 && !f.isDone(); ++i) loop.advance(100);
    EXPECT_EQ(ended, c.ended);
  }
}

// The real owner table and the image check: a listening program that is not our helper is never
// ended, whatever port it holds; the same process is ended when it is named by its own image.
TEST(HelperPort, TheRealOwnerCheckSparesOtherPrograms) {
  kstest::app();
  QProcess listener;
  const QString python = "/usr/bin/python3";
  if (!QFileInfo(python).isExecutable()) GTEST_SKIP() << "python3 is not installed";
  listener.start(python, {"-c", "import socket,time\ns=socket.socket()\ns.bind(('127.0.0.1',0))\ns.listen()\n"
                                "print(s.getsockname()[1],flush=True)\ntime.sleep(60)"});
  ASSERT_TRUE(listener.waitForReadyRead(10000));
  const uint16_t port = uint16_t(listener.readLine().trimmed().toUInt());
  const uint32_t pid = uint32_t(listener.processId());
  auto sockets = listeningSockets();
  auto mine = std::find_if(sockets.begin(), sockets.end(), [&](const ListeningSocket& s) { return s.port == port; });
  ASSERT_NE(mine, sockets.end());
  EXPECT_EQ(mine->pid, pid);
  EXPECT_FALSE(endProcessRunning(pid, "/opt/kestrova/KestrovaHelperService"));
  EXPECT_EQ(listener.state(), QProcess::Running);
  EXPECT_TRUE(endProcessRunning(pid, QFileInfo(python).canonicalFilePath()));
  EXPECT_TRUE(listener.waitForFinished(5000));
}

TEST(SingleInstanceLock, ASecondHolderIsRefusedUntilTheFirstReleases) {
  rt::TestLoop loop;
  kstest::LogCapture logs;
  QTemporaryDir dir;
  QString path = dir.filePath("data/Kestrova.lock");
  SingleInstanceLock first(path), second(path);
  EXPECT_EQ(settle(loop, first.acquire()), true);
  EXPECT_EQ(settle(loop, first.acquire()), true);
  EXPECT_EQ(settle(loop, second.acquire()), false);
  EXPECT_TRUE(logs.has("single instance lock acquire failed "));
  first.releaseSync();
  first.releaseSync();
  EXPECT_EQ(settle(loop, second.acquire()), true);
}

TEST(FileHelpers, SafeWriteCreatesFoldersAndReplacesWhole) {
  rt::TestLoop loop;
  QTemporaryDir dir;
  QString path = dir.filePath("a/b/out.bin");
  settle(loop, safeWriteAsBytes(path, QByteArray("first content")));
  settle(loop, safeWriteAsBytes(path, QByteArray("x")));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("x"));
  EXPECT_EQ(QDir(dir.filePath("a/b")).entryList(QDir::Files).size(), 1) << "a temporary file was left";
  // A path under a file cannot be written: a clear error, the file stays.
  EXPECT_THROW(settle(loop, safeWriteAsBytes(path + "/below", QByteArray("y"))), AppException);
}

}  // namespace
