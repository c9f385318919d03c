#include "verdane/common/desktop/system_proxy.h"
#include "hostlink/platform.h"
#include "platform/base/logger.h"
#include "platform/system/process.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <qcoro/qcoroprocess.h>

namespace ks::desktop {

namespace {

class NativeBackend : public SystemProxyBackend {
 public:
  QCoro::Task<bool> start(QStringList bypass, std::optional<QString> pacScript, int64_t port) override {
    auto call = hostlink::startSystemProxy(uint32_t(port), QList<QString>(bypass), pacScript);
    co_return co_await std::move(call);
  }
  QCoro::Task<bool> stop() override {
    auto call = hostlink::stopSystemProxy();
    co_return co_await std::move(call);
  }
};

void logFailure() { commonPrint().log(QStringLiteral("update system proxy failed"), LogLevel::warning); }

QString executablePath() {
  auto path = sys::currentExecutablePath();
  return path ? QString::fromStdString(path.value()) : QString();
}

class NativeAutostartEntry : public AutostartEntry {
 public:
  QCoro::Task<bool> isEnabled() override {
    auto call = hostlink::isAutostartEnabled(executablePath());
    co_return co_await std::move(call);
  }
  QCoro::Task<bool> setEnabled(bool enabled) override {
    auto call = hostlink::setAutostart(enabled, executablePath());
    co_return co_await std::move(call);
  }
};

}  // namespace

std::shared_ptr<SystemProxyBackend> nativeSystemProxyBackend() { return std::make_shared<NativeBackend>(); }

SystemProxyQueue::SystemProxyQueue(std::shared_ptr<SystemProxyBackend> backend)
    : s_(std::make_shared<State>()), chain_(std::make_shared<rt::SerialChain>(QStringLiteral("system proxy"))) {
  s_->backend = std::move(backend);
}

QCoro::Task<> SystemProxyQueue::enqueue(std::shared_ptr<State> s, std::shared_ptr<rt::SerialChain> chain,
                                        std::function<QCoro::Task<>()> step) {
  std::function<QCoro::Task<>()> guarded = [step = std::move(step)]() -> QCoro::Task<> {
    try {
      auto run = step();
      co_await std::move(run);
    } catch (...) {
      commonPrint().log(QStringLiteral("update system proxy failed: ") + rt::errorText(std::current_exception()),
                        LogLevel::warning);
    }
  };
  auto queued = chain->run<void>(std::move(guarded));
  co_await std::move(queued);
}

QCoro::Task<> SystemProxyQueue::stop(std::shared_ptr<State> s) {
  if (!s->active) co_return;
  auto call = s->backend->stop();
  bool stopped = co_await std::move(call);
  if (stopped) s->active = false;
  else logFailure();
}

QCoro::Task<> SystemProxyQueue::apply(ProxyState state) {
  auto s = s_;
  std::function<QCoro::Task<>()> step = [s, state]() -> QCoro::Task<> {
    if (s->closed) co_return;
    if (state.isStart && state.systemProxy) {
      s->active = true;
      // The stored script names the listener as "%mixed-port%"; the system gets the real port.
      std::optional<QString> pac = state.pacScript;
      if (pac) pac->replace(QStringLiteral("%mixed-port%"), QString::number(state.port));
      auto call = s->backend->start(state.bassDomain, pac, state.port);
      bool started = co_await std::move(call);
      if (!started) logFailure();
    } else {
      auto stopping = stop(s);
      co_await std::move(stopping);
    }
  };
  return enqueue(s_, chain_, std::move(step));
}

QCoro::Task<> SystemProxyQueue::close() {
  s_->closed = true;
  auto s = s_;
  std::function<QCoro::Task<>()> step = [s]() -> QCoro::Task<> {
    auto stopping = stop(s);
    co_await std::move(stopping);
  };
  return enqueue(s_, chain_, std::move(step));
}

SystemProxyQueue& systemProxyQueue() {
  static SystemProxyQueue queue;
  return queue;
}

QString systemProgramPath(const QString& name) {
#ifdef _WIN32
  QString root = qEnvironmentVariable("SystemRoot", QStringLiteral("C:\\Windows"));
  return QDir::toNativeSeparators(root + QStringLiteral("/System32/") + name + QStringLiteral(".exe"));
#else
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
    QString path = QLatin1String(dir) + name;
    if (QFileInfo(path).isExecutable()) return path;
  }
  return QStringLiteral("/usr/bin/") + name;
#endif
}

QCoro::Task<std::optional<ProgramResult>> runSystemProgram(QString program, QStringList arguments) {
  // The program is started directly, never through a shell, so no argument is interpreted.
  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  auto wrapped = qCoro(*process);
  auto starting = wrapped.start(QIODevice::ReadOnly, std::chrono::seconds(10));
  bool started = co_await std::move(starting);
  if (!started) co_return std::nullopt;
  auto finishing = wrapped.waitForFinished(std::chrono::seconds(30));
  co_await std::move(finishing);
  ProgramResult result;
  result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  result.output = process->readAllStandardOutput();
  co_return result;
}

NetworkCleanup::NetworkCleanup(Deps deps) : d_(std::move(deps)) {}

bool NetworkCleanup::hasStaleProxyMarker() const {
  try {
    return QFileInfo::exists(d_.markerPath);
  } catch (...) {
    return false;
  }
}

void NetworkCleanup::markProxyActive() {
  QDir().mkpath(QFileInfo(d_.markerPath).absolutePath());
  QSaveFile f(d_.markerPath);
  if (!f.open(QIODevice::WriteOnly)) return;
  f.write("1");
  f.commit();
}

QCoro::Task<> NetworkCleanup::clearProxyMarker() {
  QFile::remove(d_.markerPath);
  co_return;
}

QCoro::Task<> NetworkCleanup::flushSystemDnsCache() {
#ifdef _WIN32
  try {
    auto run = d_.runProgram(systemProgramPath(QStringLiteral("ipconfig")), {QStringLiteral("/flushdns")});
    co_await std::move(run);
  } catch (...) {
  }
#else
  // Here the resolver cache belongs to systemd-resolved, when there is one.
  QString resolvectl = systemProgramPath(QStringLiteral("resolvectl"));
  if (!QFileInfo(resolvectl).isExecutable()) co_return;
  try {
    auto run = d_.runProgram(resolvectl, {QStringLiteral("flush-caches")});
    co_await std::move(run);
  } catch (...) {
  }
#endif
}

QCoro::Task<bool> NetworkCleanup::stopSystemProxy() {
  bool stopped = false;
  std::exception_ptr failure;
  try {
    auto call = d_.backend->stop();
    stopped = co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  auto clearing = clearProxyMarker();
  co_await std::move(clearing);
  auto flushing = flushSystemDnsCache();
  co_await std::move(flushing);
  if (failure) std::rethrow_exception(failure);
  co_return stopped;
}

QCoro::Task<> NetworkCleanup::recoverFromAbnormalExit() {
  if (!hasStaleProxyMarker()) co_return;
  commonPrint().log(QStringLiteral("detected stale system proxy from abnormal exit, recovering network"),
                    LogLevel::warning);
  try {
    auto stopping = stopSystemProxy();
    co_await std::move(stopping);
  } catch (...) {
    commonPrint().log(QStringLiteral("update system proxy failed: ") + rt::errorText(std::current_exception()),
                      LogLevel::warning);
  }
}

std::shared_ptr<AutostartEntry> systemAutostartEntry() { return std::make_shared<NativeAutostartEntry>(); }

AutoLaunch::AutoLaunch(std::shared_ptr<AutostartEntry> entry)
    : entry_(std::move(entry)), chain_(std::make_shared<rt::SerialChain>(QStringLiteral("autostart"))) {}

QCoro::Task<bool> AutoLaunch::isEnable() {
  auto entry = entry_;
  auto read = entry->isEnabled();
  co_return co_await std::move(read);
}

QCoro::Task<> AutoLaunch::updateStatus(bool enabled) {
  auto entry = entry_;
  std::function<QCoro::Task<>()> step = [entry, enabled]() -> QCoro::Task<> {
    auto read = entry->isEnabled();
    bool now = co_await std::move(read);
    if (now == enabled) co_return;
    auto write = entry->setEnabled(enabled);
    bool done = co_await std::move(write);
    if (!done) throw StateError(QStringLiteral("the autostart entry could not be changed"));
  };
  auto queued = chain_->run<void>(std::move(step));
  co_await std::move(queued);
}

}  // namespace ks::desktop
