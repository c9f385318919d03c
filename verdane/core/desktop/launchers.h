#pragma once
// The two ways of starting the core (a direct child process, or through the helper service)
// behind one interface, the choice between them, and the process probe.
#include "platform/base/async.h"
#include "platform/base/record.h"
#include "verdane/core/waits.h"
#include <QProcess>
#include <QString>
#include <memory>
#include <qcoro/qcorotask.h>

namespace ks::core {

class HelperClient;

enum class CoreProcessOwner { helper, direct };
KS_ENUM(CoreProcessOwner, KS_E(helper), KS_E(direct))

struct CoreProcessStopResult {
  bool signalled = false;
  bool exitConfirmed = false;
  KS_RECORD(CoreProcessStopResult, KS_F(signalled), KS_F(exitConfirmed))
};

// What a direct start raises when the process cannot be created.
class ProcessStartError : public AppException {
 public:
  ProcessStartError(QString message, int osError)
      : AppException("process_start", std::move(message), Json{{"osError", osError}}), osError_(osError) {}
  int osError() const { return osError_; }

 private:
  int osError_;
};

class CoreProcessLease {
 public:
  virtual ~CoreProcessLease() = default;
  virtual QString sessionId() const = 0;
  virtual qint64 pid() const = 0;
  virtual CoreProcessOwner owner() const = 0;
  virtual QCoro::Task<CoreProcessStopResult> stop() = 0;
};

class CoreProcessLauncher {
 public:
  virtual ~CoreProcessLauncher() = default;
  virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) = 0;
};

// Picks the launcher for the next start.
class CoreLauncherResolver {
 public:
  virtual ~CoreLauncherResolver() = default;
  virtual QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() = 0;
};

// Starts the core as a child that ends with the app (parent-death signal, or a kill-on-close
// job on Windows), on a launch thread of its own so that a slow start never holds the caller's
// thread. With a pid record path, each start first ends a core of ours that an earlier run left
// behind (the recorded pid, if it still runs the core path) and records its own. A start the
// system refuses fails with ProcessStartError carrying the system's error code.
class DirectCoreLauncher : public CoreProcessLauncher {
 public:
  explicit DirectCoreLauncher(QString corePath, std::chrono::milliseconds exitWait = std::chrono::seconds(10),
                              QString pidRecordPath = {})
      : corePath_(std::move(corePath)), exitWait_(exitWait), pidRecordPath_(std::move(pidRecordPath)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;
  const QString& corePath() const { return corePath_; }
  // POSIX: runs in the child between fork and exec, before the parent-death signal is set; must
  // be async-signal-safe (tests slow a start down with it).
  void setBeforeExec(std::function<void()> before) { beforeExec_ = std::move(before); }

 private:
  QCoro::Task<> endStaleCore();
  QString corePath_;
  std::chrono::milliseconds exitWait_;
  QString pidRecordPath_;
  std::function<void()> beforeExec_;
};

// Always answers the same launcher (the run tool, tests and benchmarks start the core
// directly, without the launch policy).
class FixedLauncherResolver : public CoreLauncherResolver {
 public:
  explicit FixedLauncherResolver(std::shared_ptr<CoreProcessLauncher> launcher) : launcher_(std::move(launcher)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    std::shared_ptr<CoreProcessLauncher> copy = launcher_;
    co_return copy;
  }

 private:
  std::shared_ptr<CoreProcessLauncher> launcher_;
};


class DirectCoreLease : public CoreProcessLease, public std::enable_shared_from_this<DirectCoreLease> {
 public:
  DirectCoreLease(QString sessionId, std::shared_ptr<QProcess> process, std::chrono::milliseconds exitWait);
  ~DirectCoreLease() override;
  QString sessionId() const override { return sessionId_; }
  qint64 pid() const override { return pid_; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  QCoro::Task<CoreProcessStopResult> stop() override;
  void watch();

 private:
  QCoro::Task<> runStop(rt::Completer<CoreProcessStopResult> done);
  QString sessionId_;
  std::shared_ptr<QProcess> process_;
  qint64 pid_;
  std::chrono::milliseconds exitWait_;
  bool stopRequested_ = false;
  rt::Completer<int> exited_;
  std::optional<rt::Future<CoreProcessStopResult>> stopMemo_;
};

using ProcessProbe = std::function<QCoro::Task<bool>(qint64 pid)>;
QCoro::Task<bool> isProcessAlive(qint64 pid);

class HelperLauncher : public CoreProcessLauncher {
 public:
  HelperLauncher(std::shared_ptr<HelperClient> client, ProcessProbe probe) : client_(std::move(client)), probe_(std::move(probe)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

 private:
  std::shared_ptr<HelperClient> client_;
  ProcessProbe probe_;
};

class HelperCoreLease : public CoreProcessLease {
 public:
  HelperCoreLease(QString sessionId, qint64 pid, std::shared_ptr<HelperClient> client, ProcessProbe probe)
      : sessionId_(std::move(sessionId)), pid_(pid), client_(std::move(client)), probe_(std::move(probe)) {}
  QString sessionId() const override { return sessionId_; }
  qint64 pid() const override { return pid_; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::helper; }
  QCoro::Task<CoreProcessStopResult> stop() override;

 private:
  QCoro::Task<CoreProcessStopResult> runStop();
  QString sessionId_;
  qint64 pid_;
  std::shared_ptr<HelperClient> client_;
  ProcessProbe probe_;
  std::optional<rt::Future<CoreProcessStopResult>> stopMemo_;
};

class FallbackCoreLauncher : public CoreProcessLauncher {
 public:
  FallbackCoreLauncher(std::shared_ptr<HelperLauncher> helper, std::shared_ptr<DirectCoreLauncher> direct)
      : helper_(std::move(helper)), direct_(std::move(direct)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString address, QString sessionId) override;

 private:
  std::shared_ptr<HelperLauncher> helper_;
  std::shared_ptr<DirectCoreLauncher> direct_;
};

enum class HelperReadiness { ready, notReady, manifestMissing };
KS_ENUM(HelperReadiness, KS_E(ready), KS_E(notReady), KS_E(manifestMissing))

class HelperLauncherResolver : public CoreLauncherResolver {
 public:
  using Readiness = std::function<QCoro::Task<HelperReadiness>()>;
  HelperLauncherResolver(std::shared_ptr<DirectCoreLauncher> direct, std::shared_ptr<HelperLauncher> helper, Readiness readiness)
      : direct_(std::move(direct)), helper_(std::move(helper)), readiness_(std::move(readiness)) {}
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;

 private:
  std::shared_ptr<DirectCoreLauncher> direct_;
  std::shared_ptr<HelperLauncher> helper_;
  Readiness readiness_;
};

// A short one-line text of an error, for log lines.
QString compactError(std::exception_ptr e);

}  // namespace ks::core
