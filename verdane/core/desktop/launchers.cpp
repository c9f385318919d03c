#include "verdane/core/desktop/launchers.h"
#include "platform/system/process.h"
#include "platform/system/error.h"
#include "platform/base/background.h"
#include "platform/base/logger.h"
#include "verdane/common/panel/api_service.h"
#include "verdane/common/storage/file_helpers.h"
#include "verdane/models/app/files/http_error_text.h"
#include "verdane/core/desktop/helper_client.h"
#include "hostlink/tray_client.h"
#include <QFile>
#include <QThread>
#include <QStringDecoder>
#include <csignal>
#include <qcoro/qcorofuture.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

namespace ks::core {

QString compactError(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const files::HttpError& h) {
    return files::compactHttpFailure(h);
  } catch (const panel::ApiError& a) {
    return files::compactHttpFailure("ApiError", a.kind(), a.status());
  } catch (const HelperException& h) {
    // The app's own failures that have a text form of their own are told by it.
    return h.toString();
  } catch (const hostlink::TrayException& t) {
    return t.toString();
  } catch (const AppException& a) {
    return a.message();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

namespace {

#if defined(_WIN32)
// The one kill-on-close job of the cores this app starts itself: only the app holds its handle,
// so the system ends them when the app ends, however it ends.
sys::Job& directCoreJob() {
  static std::optional<sys::Job> job;
  if (!job) {
    auto made = sys::Job::create();
    if (!made.ok())
      throw ProcessStartError(
          QStringLiteral("Unable to create the Core's job: ") + QString::fromStdString(made.error().message()),
          made.error().osCode().value_or(0));
    job.emplace(std::move(*made));
  }
  return *job;
}
#endif

// Where direct cores are started: one thread for the app's life, so that a start that takes its
// time (a scanner, a slow disk) never holds the window, and since a POSIX core's parent-death
// signal follows the thread that forked it, that thread never ends before the app does.
class LaunchThread {
 public:
  static LaunchThread& instance() {
    static LaunchThread thread;
    return thread;
  }
  void run(std::function<void()> job) { QMetaObject::invokeMethod(context_, std::move(job), Qt::QueuedConnection); }
  QThread* thread() { return &thread_; }

 private:
  LaunchThread() {
    thread_.setObjectName(QStringLiteral("core launch"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
  }
  ~LaunchThread() {
    context_->deleteLater();
    thread_.quit();
    thread_.wait();
  }
  QThread thread_;
  QObject* context_ = nullptr;
};

// What a start on the launch thread needs, as copies.
struct LaunchPlan {
  QString corePath;
  QString address;
  QString pidRecordPath;
  std::function<void()> beforeExec;
  QThread* home = nullptr;  // the thread the process is handed to, where its signals are delivered
};

// What a start on the launch thread hands back: the running process, moved to its home thread,
// or the failure.
struct Started {
  std::shared_ptr<QProcess> process;
  std::exception_ptr failure;
};

std::optional<qint64> readPidRecord(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  bool ok = false;
  qint64 pid = f.read(32).trimmed().toLongLong(&ok);
  if (!ok || pid <= 0) return std::nullopt;
  return pid;
}

}  // namespace

QCoro::Task<> DirectCoreLauncher::endStaleCore() {
  std::optional<qint64> pid = readPidRecord(pidRecordPath_);
  if (!pid) co_return;
  const std::string image = corePath_.toStdString();
  const auto wait = exitWait_;
  const auto stale = uint32_t(*pid);
  QFuture<sys::Result<bool>> ending =
      runInBackground([stale, image, wait] { return sys::endProcessRunning(stale, image, wait); });
  sys::Result<bool> ended = co_await ending;
  if (!ended.ok())
    commonPrint().log(QStringLiteral("Core %1 left by an earlier run could not be ended: %2")
                          .arg(*pid)
                          .arg(QString::fromStdString(ended.error().message())),
                      LogLevel::warning);
  else if (*ended)
    commonPrint().log(QStringLiteral("Ended Core %1 left by an earlier run").arg(*pid), LogLevel::warning);
}

namespace {

// On the launch thread: starts the core, ties it to the app and records its pid.
Started startProcess(const LaunchPlan& plan) {
  Started out;
  try {
    auto process = std::make_shared<QProcess>();
    process->setProgram(plan.corePath);
    process->setArguments({plan.address});
    process->setProcessChannelMode(QProcess::SeparateChannels);
#if defined(_WIN32)
    sys::Job& job = directCoreJob();
    // Suspended until it is in the job: none of its code runs outside it.
    process->setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* a) { a->flags |= CREATE_SUSPENDED; });
#else
    const int parent = int(::getpid());
    process->setChildProcessModifier([parent, before = plan.beforeExec] {
      if (before) before();
      sys::dieWithParentAfterFork(parent);
    });
#endif
    process->start();
    if (!process->waitForStarted(10000)) {
      // Qt keeps the system's reason only as text; the code is the one whose text it carries.
      const QString reason = process->errorString();
      throw ProcessStartError(QStringLiteral("Unable to start %1: %2").arg(plan.corePath, reason),
                              sys::osErrorOfMessage(reason.toStdString()));
    }
#if defined(_WIN32)
    if (auto joined = job.adoptSuspended(uint32_t(process->processId())); !joined.ok()) {
      process->kill();
      process->waitForFinished(1000);
      throw ProcessStartError(QStringLiteral("Unable to tie %1 to the app: %2")
                                  .arg(plan.corePath, QString::fromStdString(joined.error().message())),
                              joined.error().osCode().value_or(0));
    }
#endif
    if (!plan.pidRecordPath.isEmpty()) {
      try {
        storage::writeAtomically(plan.pidRecordPath, QByteArray::number(process->processId()) + '\n');
      } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("Core pid not recorded: ") + errorText(e), LogLevel::warning);
      }
    }
    process->moveToThread(plan.home);
    out.process = std::move(process);
  } catch (...) {
    out.failure = std::current_exception();
  }
  return out;
}

}  // namespace

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::start(QString address, QString sessionId) {
  if (!pidRecordPath_.isEmpty()) co_await endStaleCore();
  rt::Completer<Started> done;
  rt::Future<Started> started = done.future();
  {
    rt::Backend* target = &rt::backend();
    LaunchPlan plan{corePath_, address, pidRecordPath_, beforeExec_, QThread::currentThread()};
    LaunchThread::instance().run([plan, target, done] {
      Started result = startProcess(plan);
      target->postFromAnyThread([done, result]() mutable { done.complete(std::move(result)); });
    });
  }
  Started result = co_await started;
  if (result.failure) std::rethrow_exception(result.failure);
  std::shared_ptr<QProcess> process = std::move(result.process);
  if (!pidRecordPath_.isEmpty()) {
    // An ended core is no longer anybody's to end.
    QString record = pidRecordPath_;
    const qint64 pid = process->processId();
    QObject::connect(process.get(), &QProcess::finished, [record, pid] {
      if (readPidRecord(record) == pid) QFile::remove(record);
    });
    if (process->state() == QProcess::NotRunning && readPidRecord(record) == pid) QFile::remove(record);
  }
  auto lease = std::make_shared<DirectCoreLease>(sessionId, std::move(process), exitWait_);
  lease->watch();
  co_return lease;
}

DirectCoreLease::DirectCoreLease(QString sessionId, std::shared_ptr<QProcess> process, std::chrono::milliseconds exitWait)
    : sessionId_(std::move(sessionId)), process_(std::move(process)), pid_(process_->processId()), exitWait_(exitWait) {}

// The process is ended and waited for on the launch thread that started it, not here: the wait
// (up to a second) would hold the UI thread, and a process is only waited for in its own thread.
// A start after this one queues behind it there.
DirectCoreLease::~DirectCoreLease() {
  if (!process_) return;
  process_->disconnect();
  if (process_->state() == QProcess::NotRunning) return;
  std::shared_ptr<QProcess> process = std::move(process_);
  process->moveToThread(LaunchThread::instance().thread());
  LaunchThread::instance().run([process]() mutable {
    process->kill();
    process->waitForFinished(1000);
    process.reset();
  });
}

void DirectCoreLease::watch() {
  QProcess* p = process_.get();
  QObject::connect(p, &QProcess::readyReadStandardOutput, p, [p] { p->readAllStandardOutput(); });
  auto decoder = std::make_shared<QStringDecoder>(QStringDecoder::Utf8);
  QObject::connect(p, &QProcess::readyReadStandardError, p, [p, decoder] {
    QString text = (*decoder)(p->readAllStandardError());
    if (!text.isEmpty()) commonPrint().log(text, LogLevel::warning);
  });
  std::weak_ptr<DirectCoreLease> weak = weak_from_this();
  rt::Completer<int> exited = exited_;
  qint64 pid = pid_;
  QObject::connect(p, &QProcess::finished, p, [weak, exited, pid](int code, QProcess::ExitStatus) mutable {
    if (!exited.isCompleted()) exited.complete(code);
    auto self = weak.lock();
    if (self && !self->stopRequested_)
      commonPrint().log(QStringLiteral("Core %1 exited on its own with code %2").arg(pid).arg(code), LogLevel::warning);
  });
  // A core that ended while it was handed over from the launch thread.
  if (p->state() == QProcess::NotRunning && !exited.isCompleted()) {
    exited.complete(p->exitCode());
    commonPrint().log(QStringLiteral("Core %1 exited on its own with code %2").arg(pid).arg(p->exitCode()), LogLevel::warning);
  }
}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop() {
  stopRequested_ = true;
  if (!stopMemo_) {
    rt::Completer<CoreProcessStopResult> done;
    stopMemo_ = done.future();
    runStop(done);
  }
  rt::Future<CoreProcessStopResult> f = *stopMemo_;
  CoreProcessStopResult r = co_await f;
  if (!r.exitConfirmed && stopMemo_ && stopMemo_->sameAs(f)) stopMemo_.reset();
  co_return r;
}

QCoro::Task<> DirectCoreLease::runStop(rt::Completer<CoreProcessStopResult> done) {
  auto self = shared_from_this();
  bool signalled = process_->state() != QProcess::NotRunning;
  if (signalled) process_->kill();
  FirstSettled exited({exited_.future()}, exitWait_);
  int r = co_await exited;
  done.complete(CoreProcessStopResult{signalled, r == 0});
}

QCoro::Task<bool> isProcessAlive(qint64 pid) {
  if (pid <= 0) co_return false;
#if defined(_WIN32)
  HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
  if (!h) co_return GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  BOOL ok = GetExitCodeProcess(h, &code);
  CloseHandle(h);
  co_return !ok || code == STILL_ACTIVE;
#else
  if (::kill(pid_t(pid), 0) == 0) co_return true;
  co_return errno != ESRCH;
#endif
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> HelperLauncher::start(QString address, QString sessionId) {
  std::exception_ptr failure;
  try {
    HelperStartResponse r = co_await client_->start(address, sessionId);
    co_return std::make_shared<HelperCoreLease>(r.sessionId, r.pid, client_, probe_);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    co_await client_->stop(sessionId);
  } catch (...) {
    commonPrint().log(QStringLiteral("Failed to release the Helper session after a start failure: ") +
                          compactError(std::current_exception()),
                      LogLevel::warning);
  }
  std::rethrow_exception(failure);
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::stop() {
  if (!stopMemo_) {
    rt::Completer<CoreProcessStopResult> done;
    stopMemo_ = done.future();
    [](HelperCoreLease* self, rt::Completer<CoreProcessStopResult> done) -> QCoro::Task<> {
      try {
        done.complete(co_await self->runStop());
      } catch (...) {
        done.completeError(std::current_exception());
      }
    }(this, done);
  }
  rt::Future<CoreProcessStopResult> f = *stopMemo_;
  try {
    co_return co_await f;
  } catch (...) {
    if (stopMemo_ && stopMemo_->sameAs(f)) stopMemo_.reset();
    throw;
  }
}

QCoro::Task<CoreProcessStopResult> HelperCoreLease::runStop() {
  std::exception_ptr failure;
  try {
    HelperStopResponse r = co_await client_->stop(sessionId_);
    co_return CoreProcessStopResult{r.stopped, true};
  } catch (const HelperException& e) {
    if (e.code() != QLatin1String("transportError")) throw;
    failure = std::current_exception();
  }
  if (!co_await probe_(pid_)) {
    commonPrint().log(QStringLiteral("Helper is unreachable and Core %1 has already exited; its session is released").arg(pid_),
                      LogLevel::warning);
    co_return CoreProcessStopResult{false, true};
  }
  std::rethrow_exception(failure);
}

QCoro::Task<std::shared_ptr<CoreProcessLease>> FallbackCoreLauncher::start(QString address, QString sessionId) {
  try {
    co_return co_await helper_->start(address, sessionId);
  } catch (const HelperException& e) {
    if (e.code() != QLatin1String("coreVerificationFailed") && e.code() != QLatin1String("processLaunchFailed")) throw;
    commonPrint().log(QStringLiteral("Helper could not start the Core (") + e.toString() +
                          QStringLiteral("); falling back to direct Core"),
                      LogLevel::warning);
  }
  co_return co_await direct_->start(address, sessionId);
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve() {
  HelperReadiness r = co_await readiness_();
  if (r == HelperReadiness::ready) co_return std::make_shared<FallbackCoreLauncher>(helper_, direct_);
  // A copy: g++ 12 moves from a member named in co_return.
  std::shared_ptr<CoreProcessLauncher> direct = direct_;
  co_return direct;
}

}  // namespace ks::core
