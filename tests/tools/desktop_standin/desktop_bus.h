#pragma once
// A private session bus with the desktop stand-in on it, for a test: the bus daemon and the
// stand-in as processes (ended with the object), the bus's address for the processes under test,
// and the desktop's colour scheme to change while they run.
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace kstest {

class DesktopBus {
 public:
  // `scheme`: "dark", "light" or "default". Empty address() when a part does not start (no
  // dbus-daemon on the machine: see skipReason()).
  DesktopBus(const QString& standin, const QString& scheme) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
      skip_ = QStringLiteral("dbus-daemon missing");
      return;
    }
    bus_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
    if (!readLine(bus_, &address_)) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    desktop_.setProcessEnvironment(env);
    desktop_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desktop_.start(standin, {scheme});
    QString ready;
    if (!readLine(desktop_, &ready) || ready != QLatin1String("ready")) address_.clear();
  }
  ~DesktopBus() {
    for (QProcess* p : {&desktop_, &bus_}) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
  QString address() const { return address_; }
  QString skipReason() const { return skip_; }
  // The desktop switches to `scheme` and tells its listeners.
  void setScheme(const QString& scheme) {
    desktop_.write((scheme + QLatin1Char('\n')).toUtf8());
    desktop_.waitForBytesWritten(2000);
  }

 private:
  static bool readLine(QProcess& p, QString* line) {
    QElapsedTimer t;
    t.start();
    while (!p.canReadLine() && t.elapsed() < 20000 && p.state() != QProcess::NotRunning) p.waitForReadyRead(100);
    if (!p.canReadLine()) return false;
    *line = QString::fromUtf8(p.readLine()).trimmed();
    return !line->isEmpty();
  }
  QProcess bus_;
  QProcess desktop_;
  QString address_;
  QString skip_;
};

}  // namespace kstest
