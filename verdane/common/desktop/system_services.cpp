#include "verdane/common/desktop/system_services.h"
#include "platform/base/console_print.h"
#include "platform/base/logger.h"
#include "platform/system/process.h"
#include "platform/system/tcp_table.h"
#include "platform/runtime/runtime.h"
#include "verdane/common/storage/instance_lock.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <cstdlib>
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <unistd.h>
#endif

namespace ks::desktop {

SingleInstanceLock::SingleInstanceLock(QString lockFilePath) : path_(std::move(lockFilePath)) {}
SingleInstanceLock::~SingleInstanceLock() = default;

bool SingleInstanceLock::isHeld() const { return lock_ && lock_->held(); }

QCoro::Task<bool> SingleInstanceLock::acquire() {
  if (isHeld()) co_return true;
  QString failure;
  try {
    auto lock = std::make_unique<storage::InstanceLock>(path_);
    if (lock->tryAcquire()) {
      lock_ = std::move(lock);
      co_return true;
    }
    failure = QStringLiteral("the lock is held by another process");
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  lock_.reset();
  commonPrint().log(QStringLiteral("single instance lock acquire failed ") + failure, LogLevel::warning);
  co_return false;
}

void SingleInstanceLock::releaseSync() {
  if (!lock_) return;
  try {
    lock_->release();
  } catch (...) {
  }
  lock_.reset();
}

HelperInstaller::HelperInstaller(Deps deps) : d_(std::move(deps)) {}

QString HelperInstaller::installArguments(uint32_t pid) { return QStringLiteral("install --owner-pid ") + QString::number(pid); }

rt::Future<AuthorizeCode> HelperInstaller::authorizeCore() {
  return flight_.run([this]() -> QCoro::Task<AuthorizeCode> {
    std::function<QCoro::Task<bool>()> install = [this] { return installService(); };
    auto run = registerHelperService(std::move(install));
    co_return co_await std::move(run);
  });
}

QCoro::Task<AuthorizeCode> HelperInstaller::registerHelperService(std::function<QCoro::Task<bool>()> install) {
  auto asking = d_.readiness(std::nullopt, true);
  HelperState state = co_await std::move(asking);
  switch (state) {
    case HelperState::manifestMissing:
      commonPrint().log(QStringLiteral("Core manifest is missing or invalid; Helper service unavailable, falling back "
                                       "to direct Core"),
                        LogLevel::warning);
      if (d_.showError) d_.showError(d_.helperCorruptText ? d_.helperCorruptText() : QString());
      co_return AuthorizeCode::error;
    case HelperState::ready:
      commonPrint().log(QStringLiteral("helper service is ready"));
      co_return AuthorizeCode::none;
    case HelperState::notReady:
      break;
  }
  commonPrint().log(QStringLiteral("helper service is unavailable, requesting elevated installation"),
                    LogLevel::warning);
  auto installing = install();
  bool launched = co_await std::move(installing);
  if (!launched) {
    commonPrint().log(QStringLiteral("failed to launch elevated helper installation"), LogLevel::error);
    co_return AuthorizeCode::error;
  }
  auto waiting = waitForHelperService();
  bool ready = co_await std::move(waiting);
  if (ready) {
    commonPrint().log(QStringLiteral("helper service installation completed"));
    co_return AuthorizeCode::success;
  }
  commonPrint().log(QStringLiteral("helper service did not become ready after installation"), LogLevel::error);
  co_return AuthorizeCode::error;
}

QCoro::Task<bool> HelperInstaller::installService() {
  freeHelperPort();
  co_return d_.runas(d_.helperPath, installArguments(d_.ownPid), false);
}

void HelperInstaller::freeHelperPort() {
  if (!d_.listeningSockets || !d_.endProcessRunning) return;
  for (const auto& socket : d_.listeningSockets()) {
    if (socket.port != kHelperPort || socket.pid == 0 || socket.pid == d_.ownPid) continue;
    // Only a stale copy of our own helper is ended; whatever else holds the port is left alone.
    if (d_.endProcessRunning(socket.pid, d_.helperPath))
      commonPrint().log(QStringLiteral("ended a stale helper process on port ") + QString::number(kHelperPort));
    else
      commonPrint().log(QStringLiteral("port ") + QString::number(kHelperPort) +
                            QStringLiteral(" is held by another program; it is left running"),
                        LogLevel::warning);
  }
}

QCoro::Task<bool> HelperInstaller::waitForHelperService() {
  const rt::Millis budget = 6000;
  const rt::Millis started = rt::Clock::now();
  for (;;) {
    rt::Millis remaining = budget - (rt::Clock::now() - started);
    if (remaining <= 0) co_return false;
    auto asking = d_.readiness(std::chrono::milliseconds(remaining), false);
    if (co_await std::move(asking) == HelperState::ready) co_return true;
    remaining = budget - (rt::Clock::now() - started);
    if (remaining <= 0) co_return false;
    co_await rt::sleep(std::min<rt::Millis>(1000, remaining));
  }
}

bool runas(const QString& file, const QString& parameters, bool showWindow) {
#ifdef _WIN32
  std::wstring wfile = file.toStdWString(), wparams = parameters.toStdWString();
  HINSTANCE rc = ShellExecuteW(nullptr, L"runas", wfile.c_str(), wparams.c_str(), nullptr, showWindow ? 1 : 0);
  auto code = reinterpret_cast<intptr_t>(rc);
  commonPrint().log(QStringLiteral("windows runas: ") + file + QLatin1Char(' ') + parameters +
                        QStringLiteral(" resultCode:") + QString::number(code),
                    LogLevel::warning);
  return code > 32;
#else
  // No elevation prompt here: only a process that already runs as the administrator starts it.
  (void)showWindow;
  if (::geteuid() == 0) {
    const bool started = QProcess::startDetached(file, QProcess::splitCommand(parameters));
    commonPrint().log(QStringLiteral("elevated start: ") + file + QLatin1Char(' ') + parameters +
                          (started ? QString() : QStringLiteral(" failed")),
                      LogLevel::warning);
    return started;
  }
  commonPrint().log(QStringLiteral("elevated start is not available on this system: ") + file, LogLevel::warning);
  return false;
#endif
}

std::vector<ListeningSocket> listeningSockets() {
  std::vector<ListeningSocket> out;
  auto rows = sys::readTcpOwnerTable();
  if (!rows) return out;
  for (const auto& r : rows.value())
    if (r.remoteAddr == 0 && r.remotePort == 0) out.push_back({r.localPort, r.pid});
  return out;
}

bool endProcessRunning(uint32_t pid, const QString& imagePath) {
  auto ended = sys::endProcessRunning(pid, imagePath.toStdString(), std::chrono::milliseconds(2000));
  return ended && ended.value();
}

void forceExit(SingleInstanceLock* lock) {
  if (lock) lock->releaseSync();
  flushConsole();  // the process ends at once: the log lines still waiting go out first
#ifdef _WIN32
  if (TerminateProcess(GetCurrentProcess(), 0) != 0) std::_Exit(0);
#endif
  std::exit(0);
}

namespace {
struct BytesWrite {
  QString path;
  QByteArray bytes;
};
void writeBytes(const BytesWrite& w) {
  QString folder = QFileInfo(w.path).absolutePath();
  if (!QDir().mkpath(folder))
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot create the folder ") + folder);
  QSaveFile f(w.path);
  if (!f.open(QIODevice::WriteOnly) || f.write(w.bytes) != w.bytes.size() || !f.commit())
    throw AppException(QStringLiteral("file_system"), QStringLiteral("Cannot write ") + w.path + QStringLiteral(": ") +
                                                          f.errorString());
}
}  // namespace

QCoro::Task<> safeWriteAsBytes(QString path, QByteArray bytes) {
  // In a worker: the caller's loop goes on while the file is written.
  auto writing = rt::inWorker([](BytesWrite w) { writeBytes(w); }, BytesWrite{std::move(path), std::move(bytes)});
  co_await std::move(writing);
}

}  // namespace ks::desktop
