#pragma once
// A private session bus for a test: the bus daemon as a process (ended with the object) and its
// address for the processes under test, so that nothing reaches the machine's own session.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kstest {

// One line a starting child writes (an address, "ready"); false when none came.
inline bool readStartLine(QProcess& p, QString* line) {
  QElapsedTimer t;
  t.start();
  while (!p.canReadLine() && t.elapsed() < 20000 && p.state() != QProcess::NotRunning) p.waitForReadyRead(100);
  if (!p.canReadLine()) return false;
  *line = QString::fromUtf8(p.readLine()).trimmed();
  return !line->isEmpty();
}

class SessionBus {
 public:
  // Empty address() when the daemon does not start (no dbus-daemon on the machine: see skipReason()).
  SessionBus() {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      skip_ = QStringLiteral("dbus-daemon missing");
      return;
    }
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
    if (!readStartLine(bus_, &address_)) address_.clear();
  }
  ~SessionBus() {
    bus_.kill();
    bus_.waitForFinished(5000);
  }
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;
  QString address() const { return address_; }
  QString skipReason() const { return skip_; }

 private:
  QProcess bus_;
  QString address_;
  QString skip_;
};

}  // namespace kstest
