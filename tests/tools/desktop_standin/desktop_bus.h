#pragma once
// A private session bus with the desktop stand-in on it, for a test: the bus daemon and the
// stand-in as processes (ended with the object), the bus's address for the processes under test,
// and the desktop's colour scheme to change while they run.
#include "tests/support/session_bus.h"

namespace kstest {

class DesktopBus {
 public:
  // `scheme`: "dark", "light" or "default". Empty address() when a part does not start (no
  // dbus-daemon on the machine: see skipReason()).
  DesktopBus(const QString& standin, const QString& scheme) {
    if (bus_.address().isEmpty()) return;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.address());
    desktop_.setProcessEnvironment(env);
    desktop_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desktop_.start(standin, {scheme});
    QString ready;
    ready_ = readStartLine(desktop_, &ready) && ready == QLatin1String("ready");
  }
  ~DesktopBus() {
    desktop_.kill();
    desktop_.waitForFinished(5000);
  }
  QString address() const { return ready_ ? bus_.address() : QString(); }
  QString skipReason() const { return bus_.skipReason(); }
  // The desktop switches to `scheme` and tells its listeners.
  void setScheme(const QString& scheme) {
    desktop_.write((scheme + QLatin1Char('\n')).toUtf8());
    desktop_.waitForBytesWritten(2000);
  }

 private:
  SessionBus bus_;
  QProcess desktop_;
  bool ready_ = false;
};

}  // namespace kstest
