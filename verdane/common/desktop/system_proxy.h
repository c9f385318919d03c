#pragma once
// The serial components between the app and the system settings that outlive it: the
// system-proxy queue, the stale-proxy marker and the autostart entry.
#include "platform/runtime/runtime.h"
#include "verdane/models/app/app_state.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::desktop {

// Turns the system proxy on and off; the default goes to the native library.
class SystemProxyBackend {
 public:
  virtual ~SystemProxyBackend() = default;
  virtual QCoro::Task<bool> start(QStringList bypass, std::optional<QString> pacScript, int64_t port) = 0;
  virtual QCoro::Task<bool> stop() = 0;
};
std::shared_ptr<SystemProxyBackend> nativeSystemProxyBackend();

// Orders every change of the system proxy into one chain, remembers whether this process turned
// it on, and makes the final stop at exit. Owns nothing but its chain.
class SystemProxyQueue {
 public:
  explicit SystemProxyQueue(std::shared_ptr<SystemProxyBackend> backend = nativeSystemProxyBackend());
  // Queues a step that, unless closed, turns the proxy on when `isStart` and `systemProxy` are
  // both true and stops it otherwise. Never fails.
  QCoro::Task<> apply(ProxyState state);
  // Closes the queue and queues the final stop.
  QCoro::Task<> close();
  bool isActive() const { return s_->active; }
  bool isClosed() const { return s_->closed; }

  struct State {
    std::shared_ptr<SystemProxyBackend> backend;
    bool closed = false;
    bool active = false;
  };

 private:
  static QCoro::Task<> enqueue(std::shared_ptr<State> s, std::shared_ptr<rt::SerialChain> chain,
                               std::function<QCoro::Task<>()> step);
  static QCoro::Task<> stop(std::shared_ptr<State> s);
  std::shared_ptr<State> s_;
  std::shared_ptr<rt::SerialChain> chain_;
};

// The process-wide queue, made on first use with the native library as its backend.
SystemProxyQueue& systemProxyQueue();

// Runs a system program by its full path with arguments, no shell; gives its exit code and
// standard output, or none when it could not be started.
struct ProgramResult {
  int exitCode = 0;
  QByteArray output;
};
using ProgramRunner = std::function<QCoro::Task<std::optional<ProgramResult>>(QString program, QStringList arguments)>;
QCoro::Task<std::optional<ProgramResult>> runSystemProgram(QString program, QStringList arguments);
// The full path of a program of the system folder ("ipconfig" -> C:\Windows\System32\ipconfig.exe).
QString systemProgramPath(const QString& name);

// The marker file that says this process has the system proxy on (it holds "1"; only its
// existence counts), so that a start after an abnormal exit stops the proxy. The user's setting
// from before is the native library's to put back.
class NetworkCleanup {
 public:
  struct Deps {
    QString markerPath;                                    // "system_proxy_active.marker" in the data home
    std::shared_ptr<SystemProxyBackend> backend;           // the native stop
    ProgramRunner runProgram = &runSystemProgram;
  };
  explicit NetworkCleanup(Deps deps);

  bool hasStaleProxyMarker() const;
  // Writes "1" to the marker, replacing it. Failures are ignored.
  void markProxyActive();
  QCoro::Task<> clearProxyMarker();
  QCoro::Task<> flushSystemDnsCache();
  // The native stop, then the marker's removal and the DNS flush (also when the stop failed);
  // false only when the stop answered false. A failure of the stop is passed on after both.
  QCoro::Task<bool> stopSystemProxy();
  // When the marker exists: logs, then stopSystemProxy.
  QCoro::Task<> recoverFromAbnormalExit();

 private:
  Deps d_;
};

// The autostart registration; the default is the native entry for the running executable.
class AutostartEntry {
 public:
  virtual ~AutostartEntry() = default;
  virtual QCoro::Task<bool> isEnabled() = 0;
  virtual QCoro::Task<bool> setEnabled(bool enabled) = 0;
};
std::shared_ptr<AutostartEntry> systemAutostartEntry();

// Brings the autostart registration in line with the setting, one change at a time.
class AutoLaunch {
 public:
  explicit AutoLaunch(std::shared_ptr<AutostartEntry> entry = systemAutostartEntry());
  QCoro::Task<bool> isEnable();
  // Fails when its own step fails; later steps still run.
  QCoro::Task<> updateStatus(bool enabled);

 private:
  std::shared_ptr<AutostartEntry> entry_;
  std::shared_ptr<rt::SerialChain> chain_;
};

}  // namespace ks::desktop
