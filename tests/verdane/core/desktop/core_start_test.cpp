// Direct starts of the real stand-in core: over a pipe that another process keeps knocking on,
// as a child that does not outlive the app, and after an earlier run left a core behind.
#include "hostlink/bridge.h"
#include "native/hostlink/pipe_path.h"
#include "tests/support/pipe_lurkers.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait_for.h"
#include "tests/verdane/core/test_support.h"
#include "verdane/core/desktop/lifecycle.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <ctime>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace ks;
using namespace ks::core;
using kstest::app;

namespace {

const QString corePath = QStringLiteral(KS_CORE_PATH);
const QString sessionId = QStringLiteral("0123456789abcdef0123456789abcdef");

template <class T>
T awaitFuture(rt::Future<T> f) {
  return kstest::syncWait(rt::toTask(std::move(f)));
}

// Whether the process runs (and is not only waiting to be reaped).
bool runs(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  QByteArray text = stat.readAll();
  qsizetype at = text.lastIndexOf(')');
  return at > 0 && at + 2 < text.size() && text[at + 2] != 'Z' && text[at + 2] != 'X';
}

QString newPipeAddress() { return QStringLiteral("\\\\.\\pipe\\KestrovaCore_") + createCoreSessionId(); }

TEST(CoreStart, AProcessThatKeepsConnectingCostsTheServedCoreNothing) {
  app();
  kstest::LogCapture quiet;
  QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  kstest::syncWait(ks::hostlink::HostLink::instance().init(QStringLiteral(KS_HOSTLINK_PATH)));
  const QString address = newPipeAddress();
  int binds = 0;
  PipeServerBinder native = nativePipeServerBinder();
  IpcCoreTransport transport(address, [&](QString a) {
    ++binds;
    return native(std::move(a));
  });
  DesktopCoreLifecycle lifecycle(
      std::make_shared<FixedLauncherResolver>(std::make_shared<DirectCoreLauncher>(corePath)), transport);
  const QString socketPath = QString::fromStdString(::hostlink::localSocketPathForPipe(address.toStdString()));
  EXPECT_EQ(awaitFuture(lifecycle.start()).outcome, CoreLifecycleOutcome::applied);
  EXPECT_EQ(lifecycle.state()->phase, DesktopCorePhase::running);
  EXPECT_TRUE(lifecycle.livePid());
  // A process that keeps connecting once the core is served.
  ::testing::internal::CaptureStderr();
  QProcess knocker;
  knocker.start(QStringLiteral(KS_KNOCKER_PATH), {socketPath});
  ASSERT_TRUE(knocker.waitForStarted());
  EXPECT_EQ(binds, 1);
  EXPECT_EQ(knocker.state(), QProcess::Running);
  const QString knockerPid = QString::number(knocker.processId());
  // The knocker is turned away first and again before the strangers come, however slow the machine.
  QByteArray knocks;
  ASSERT_TRUE(kstest::waitFor(
      [&] {
        knocks += knocker.readAllStandardOutput();
        return knocks.size() >= 3;
      },
      kstest::kGuardMs));
  // Strangers, more than may wait, that connect while the core is served are cut off.
  std::vector<pid_t> strangers;
  for (int i = 0; i <= kstest::pipeQueue; ++i) strangers.push_back(kstest::lurk(socketPath));
  EXPECT_TRUE(kstest::allCutOff(strangers, kstest::kGuardMs));
  kstest::killAll(strangers);
  EXPECT_EQ(lifecycle.state()->phase, DesktopCorePhase::running);
  awaitFuture(lifecycle.close());
  knocker.kill();
  knocker.waitForFinished();
  const QString libraryLog = QString::fromStdString(::testing::internal::GetCapturedStderr());

  // The stranger was turned away without the pipe being made anew: by the library as it
  // connected, or here when it was served.
  EXPECT_TRUE(quiet.has(QStringLiteral("IPC refused client ") + knockerPid) ||
              libraryLog.contains(QStringLiteral("(pid %1)").arg(knockerPid)))
      << libraryLog.toStdString();
  // Thousands of knocks make a line or two and a count, not a line each.
  EXPECT_LE(quiet.count(QStringLiteral("IPC refused client")), 2);
  EXPECT_LE(libraryLog.count(QStringLiteral("hostlink: refused a pipe client")), 2) << libraryLog.toStdString();
  EXPECT_TRUE(libraryLog.contains(QStringLiteral(" more pipe clients"))) << libraryLog.toStdString();
}

TEST(CoreStart, ADirectCoreEndsWithTheAppThatStartedIt) {
  // Orphans come to this process, so that the core's end can be read after its parent's.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = KS_PARENT_PATH, core = KS_CORE_PATH, address = newPipeAddress().toStdString();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(core.c_str()),
                  const_cast<char*>(address.c_str()), nullptr};
  pid_t parent = 0;
  ASSERT_EQ(posix_spawn(&parent, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  const pid_t corePid = pid_t(std::atoll(line.c_str()));
  ASSERT_GT(corePid, 0) << line;

  ASSERT_EQ(::kill(parent, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  // The stand-in would wait for its app for ever: bound the wait, and end it when it outlived the app.
  bool ended = false;
  for (int i = 0; i < 3000 && !ended; ++i) {
    ended = waitpid(corePid, &status, WNOHANG) == corePid;
    if (!ended) usleep(10000);
  }
  if (!ended) {
    ::kill(corePid, SIGKILL);
    waitpid(corePid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the core outlived the app that started it";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "core status " << status;
}

TEST(CoreStart, AStartEndsACoreOfOursThatAnEarlierRunLeftButNoOtherProgram) {
  app();
  kstest::LogCapture quiet;
  QTemporaryDir home;
  const QString record = QDir(home.path()).filePath("KestrovaCore.pid");
  struct Case {
    const char* name;
    QString program;
    QStringList arguments;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"a core of ours", corePath, {newPipeAddress()}, true},
      {"another program", QStringLiteral("/bin/sleep"), {QStringLiteral("60")}, false},
  };
  for (const auto& c : cases) {
    QProcess left;
    left.start(c.program, c.arguments);
    ASSERT_TRUE(left.waitForStarted()) << c.name;
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::number(left.processId()) + "\n");
    f.close();

    DirectCoreLauncher launcher(corePath, std::chrono::seconds(10), record);
    auto lease = kstest::syncWait(launcher.start(newPipeAddress(), sessionId));
    // The start has waited for a process it ended to be gone.
    EXPECT_EQ(runs(left.processId()), !c.ended) << c.name;
    if (c.ended) {
      EXPECT_TRUE(left.state() == QProcess::NotRunning || left.waitForFinished(5000)) << c.name;
      EXPECT_EQ(left.exitStatus(), QProcess::CrashExit) << c.name;
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed().toLongLong(), lease->pid()) << c.name;
    f.close();

    // A core that ends takes its record with it.
    EXPECT_TRUE(kstest::syncWait(lease->stop()).exitConfirmed);
    EXPECT_TRUE(kstest::pumpUntil([&] { return !QFile::exists(record); })) << c.name;
    left.kill();
    left.waitForFinished();
  }
  EXPECT_EQ(quiet.count("left by an earlier run"), 1);
}

// A start that takes its time (a scanned or slow program start: here the child waits before it runs
// the core) leaves the caller's loop running: its timers tick while the start is out.
TEST(CoreStart, ASlowDirectStartLeavesTheCallersLoopRunning) {
  app();
  auto launcher = std::make_shared<DirectCoreLauncher>(corePath);
  launcher->setBeforeExec([] {
    timespec pause{0, 600'000'000};
    nanosleep(&pause, nullptr);
  });
  auto started = kstest::start(launcher->start(newPipeAddress(), sessionId));
  int ticksWhileStarting = 0;
  rt::Timer ticker = rt::Timer::periodic(20, [&] {
    if (!started->done) ++ticksWhileStarting;
  });
  ASSERT_TRUE(kstest::pumpUntil([&] { return started->done; }, kstest::kGuardMs));
  ticker.cancel();
  ASSERT_FALSE(started->error) << started->message().toStdString();
  EXPECT_GE(ticksWhileStarting, 3);
  std::shared_ptr<CoreProcessLease> lease = *started->value;
  EXPECT_TRUE(runs(lease->pid()));
  EXPECT_TRUE(kstest::syncWait(lease->stop()).exitConfirmed);
}

// A dropped lease still ends its core, and the core is reaped (no zombie left) although the drop
// no longer waits for it; a start right after it gets a core of its own.
TEST(CoreStart, ADroppedLeaseEndsAndReapsItsCore) {
  app();
  auto launcher = std::make_shared<DirectCoreLauncher>(corePath);
  auto started = kstest::start(launcher->start(newPipeAddress(), sessionId));
  ASSERT_TRUE(kstest::pumpUntil([&] { return started->done; }, kstest::kGuardMs));
  ASSERT_FALSE(started->error) << started->message().toStdString();
  std::shared_ptr<CoreProcessLease> lease = *started->value;
  const qint64 pid = lease->pid();
  ASSERT_TRUE(runs(pid));
  lease.reset();
  started.reset();
  auto next = kstest::start(launcher->start(newPipeAddress(), sessionId));
  EXPECT_TRUE(kstest::pumpUntil([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, kstest::kGuardMs));
  ASSERT_TRUE(kstest::pumpUntil([&] { return next->done; }, kstest::kGuardMs));
  ASSERT_FALSE(next->error) << next->message().toStdString();
  std::shared_ptr<CoreProcessLease> second = *next->value;
  EXPECT_NE(second->pid(), pid);
  EXPECT_TRUE(runs(second->pid()));
  EXPECT_TRUE(kstest::syncWait(second->stop()).exitConfirmed);
}

// A start the system refuses carries the system's own error code: a core file that may not be
// run is refused with EACCES, a missing one with ENOENT.
TEST(CoreStart, ARefusedDirectStartCarriesTheSystemsError) {
  app();
  QTemporaryDir dir;
  const QString locked = dir.filePath("KestrovaCore");
  ASSERT_TRUE(QFile::copy(corePath, locked));
  ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
  struct Case {
    QString path;
    int osError;
  };
  for (const Case& c : {Case{locked, EACCES}, Case{dir.filePath("missing"), ENOENT}}) {
    auto launcher = std::make_shared<DirectCoreLauncher>(c.path);
    try {
      kstest::syncWait(launcher->start(newPipeAddress(), sessionId));
      ADD_FAILURE() << c.path.toStdString() << " started";
    } catch (const ProcessStartError& e) {
      EXPECT_EQ(e.osError(), c.osError) << e.message().toStdString();
      EXPECT_EQ(e.details()["osError"], c.osError);
    }
  }
}

}  // namespace
