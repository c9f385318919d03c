// Not part of the product: the desktop's settings portal and notification area on the session bus
// ($DBUS_SESSION_BUS_ADDRESS). `desktop_standin <dark|light|default>` publishes that colour scheme;
// a line "dark", "light" or "default" on standard input changes it and tells the listeners.
// "ready" on standard output once the portal's name is owned.
#include "tools/desktop_standin/portal_settings.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

namespace {
// The portal's numbers: 0 no preference, 1 dark, 2 light.
int schemeOf(const QByteArray& word) {
  const QByteArray w = word.trimmed();
  if (w == "dark") return 1;
  if (w == "light") return 2;
  if (w == "default") return 0;
  return -1;
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int initial = argc > 1 ? schemeOf(argv[1]) : 0;
  if (initial < 0) {
    std::fprintf(stderr, "usage: desktop_standin <dark|light|default>\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "desktop_standin: no session bus: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  desktop_standin::PortalSettings portal{uint(initial)};
  auto* settings = &portal;
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), settings,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "desktop_standin: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  // A notification area, so that apps show their tray icon and may hide their window there.
  desktop_standin::StatusNotifierWatcher tray;
  if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &tray,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties) ||
      !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
    std::fprintf(stderr, "desktop_standin: %s\n", qPrintable(bus.lastError().message()));
    return 1;
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buf, int(n));
    for (int at = pending.indexOf('\n'); at >= 0; at = pending.indexOf('\n')) {
      const int scheme = schemeOf(pending.left(at));
      pending.remove(0, at + 1);
      if (scheme >= 0) settings->setColorScheme(uint(scheme));
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
